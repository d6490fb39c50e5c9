#pragma once
// Routines: C++20 coroutines owned by a component. A routine co_awaits a wait in game-time
// seconds, the next frame, or an asynchronous operation; the engine resumes it in the routine
// phase of the first frame after the wait is over. A wait never ends in the frame it began.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/async_operation.h"

namespace kelp {

class Component;
class RoutineScheduler;

using RoutineId = uint64_t;

struct RoutineWait {
    enum class Kind { None, Seconds, NextFrame, Async } kind = Kind::None;
    double until = 0;      // game time, for Seconds
    int64_t setFrame = 0;  // frame in which the wait began
    std::shared_ptr<AsyncState> op;
};

class Routine {
  public:
    struct promise_type {
        RoutineWait wait;
        RoutineScheduler* scheduler = nullptr;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle Release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

  private:
    Handle h_;
};

/// co_await WaitSeconds{1.5f}: resume once 1.5 s of game time have passed.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// co_await NextFrame{}: resume in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// co_await WaitFor{op}: resume in the first frame after op is done.
struct WaitFor {
    // A constructor, so that this is no aggregate: GCC 12 destroys an aggregate awaiter
    // temporary twice in `co_await WaitFor{op}`, releasing the operation's state once too often.
    explicit WaitFor(AsyncOperation operation) : op(std::move(operation)) {}
    AsyncOperation op;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Runs the routines and delayed calls of one engine.
class RoutineScheduler {
  public:
    using Clock = std::function<double()>;
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    void SetTime(double now, int64_t frame) {
        now_ = now;
        frame_ = frame;
    }
    double now() const { return now_; }
    int64_t frame() const { return frame_; }

    /// Starts `r` for `owner` and runs it up to its first wait. Returns 0 if it ended at once.
    RoutineId Start(Component* owner, Routine r);
    void Stop(RoutineId id);
    /// Stops every routine of `owner` (its delayed calls stay).
    void StopAll(const Component* owner);
    /// Stops routines and cancels delayed calls of `owner` (it is going away).
    void Forget(const Component* owner);
    std::size_t RunningCount(const Component* owner = nullptr) const;

    void Invoke(Component* owner, std::string name, std::function<void()> fn, double delay,
                double repeat);
    void CancelInvoke(const Component* owner, std::string_view name);  // empty name: all
    bool IsInvoking(const Component* owner, std::string_view name) const;

    /// Resumes every routine whose wait is over and runs due delayed calls.
    void RunDue();

  private:
    struct Entry {
        RoutineId id;
        Component* owner;
        Routine::Handle h;
        bool dead = false;
    };
    struct Delayed {
        Component* owner;
        std::string name;
        std::function<void()> fn;
        double at;
        double repeat;
        int64_t setFrame;
        bool dead = false;
    };
    bool Ready(const RoutineWait& w) const;
    void Sweep();

    std::vector<Entry> entries_;
    std::vector<Delayed> delayed_;
    RoutineId nextId_ = 1;
    double now_ = 0;
    int64_t frame_ = 0;
    int running_ = 0;  // > 0 while resuming: destruction waits for the sweep
};

}  // namespace kelp
