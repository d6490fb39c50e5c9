#pragma once
// One thread that runs jobs in the order they were posted: the account service's requests
// (password hashing takes a tenth of a second) stay off the game's frames, and a save asked
// for after a sign-in runs after it. Runs that must play the same every time (headless runs,
// replays) run the jobs in the asking call instead: their answers then reach the game at the
// next frame however fast the machine is.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kelp {

class ServiceWorker {
  public:
    enum class Mode { Thread, InCaller };
    explicit ServiceWorker(Mode mode = Mode::Thread) : inCaller_(mode == Mode::InCaller) {
        if (!inCaller_) thread_ = std::thread([this] { Loop(); });
    }
    /// Runs what was posted, then stops.
    ~ServiceWorker() {
        if (inCaller_) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    void Post(std::function<void()> job) {
        if (inCaller_) {
            job();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    bool inCaller_ = false;
    std::thread thread_;  // started once the rest is made
};

}  // namespace kelp
