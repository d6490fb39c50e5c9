#pragma once
// An operation that completes later on the main thread (a background scene load, a request
// to a hosted service). Routines co_await it; other code polls done().
#include <memory>
#include <string>

namespace kelp {

struct AsyncState {
    bool done = false;
    float progress = 0;
    std::string error;  // empty on success
};

class AsyncOperation {
  public:
    AsyncOperation() : state_(std::make_shared<AsyncState>()) {}
    bool done() const { return state_->done; }
    float progress() const { return state_->progress; }
    const std::string& error() const { return state_->error; }
    void Complete(std::string error = {}) {
        state_->error = std::move(error);
        state_->progress = 1;
        state_->done = true;
    }
    void SetProgress(float p) { state_->progress = p; }
    const std::shared_ptr<AsyncState>& state() const { return state_; }

  private:
    std::shared_ptr<AsyncState> state_;
};

}  // namespace kelp
