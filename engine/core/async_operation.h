#pragma once
// An operation that completes later on the main thread (a background scene load, a request
// to a hosted service). Routines co_await it; other code polls done().
//
// Work on another thread never touches an operation: it posts its outcome to a
// CompletionQueue, which the engine drains on the main thread once per frame (phase.h), so
// that what an operation ends with is seen by the game at a frame boundary, never halfway
// through a frame and never in the frame in which the outcome was posted.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelp {

struct AsyncState {
    bool done = false;
    /// Ended without a result because it was called off (by the player or the caller).
    bool cancelled = false;
    float progress = 0;
    /// The failure's code as the service reports it; 0 when it names none.
    int code = 0;
    std::string error;  // empty on success
};

class AsyncOperation {
  public:
    AsyncOperation() : state_(std::make_shared<AsyncState>()) {}
    bool done() const { return state_->done; }
    bool cancelled() const { return state_->cancelled; }
    /// Done and failed (a cancellation is no failure).
    bool faulted() const { return state_->done && !state_->cancelled && !state_->error.empty(); }
    /// Done with a result.
    bool succeeded() const { return state_->done && !state_->cancelled && state_->error.empty(); }
    float progress() const { return state_->progress; }
    const std::string& error() const { return state_->error; }
    int code() const { return state_->code; }
    void Complete(std::string error = {}) {
        state_->error = std::move(error);
        state_->progress = 1;
        state_->done = true;
    }
    /// Ends failed with the service's code and its failure text.
    void Fail(int code, std::string error) {
        state_->code = code;
        Complete(error.empty() ? std::string("failed") : std::move(error));
    }
    void Cancel() {
        state_->cancelled = true;
        Complete();
    }
    void SetProgress(float p) { state_->progress = p; }
    const std::shared_ptr<AsyncState>& state() const { return state_; }

  private:
    std::shared_ptr<AsyncState> state_;
};

/// An operation that ends with a value of type T on success.
template <class T>
class AsyncResult : public AsyncOperation {
  public:
    AsyncResult() : value_(std::make_shared<std::optional<T>>()) {}
    /// The value; only after succeeded().
    const T& result() const { return **value_; }
    bool has_result() const { return value_->has_value(); }
    void Succeed(T value) {
        *value_ = std::move(value);
        Complete();
    }

  private:
    std::shared_ptr<std::optional<T>> value_;
};

/// Outcomes posted from any thread, applied on the main thread by Drain. Only what was posted
/// before the last Take is applied, so an outcome posted during a frame is seen in a later one.
class CompletionQueue {
  public:
    /// From any thread.
    void Post(std::function<void()> apply) {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(apply));
    }
    /// Main thread, at the start of a frame: what has been posted so far becomes due.
    void Take() {
        std::lock_guard lock(mutex_);
        for (auto& f : posted_) due_.push_back(std::move(f));
        posted_.clear();
    }
    /// Main thread: applies what became due at the last Take, in posting order.
    void Drain() {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(mutex_);
            due.swap(due_);
        }
        for (auto& f : due) f();
    }
    /// Take and Drain at once (tests and shutdown).
    void DrainAll() {
        Take();
        Drain();
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return posted_.empty() && due_.empty();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> due_;
};

}  // namespace kelp
