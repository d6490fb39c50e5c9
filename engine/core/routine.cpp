/*
 * Keeps suspended coroutines and delayed calls in two lists and advances both in RunDue. Start
 * takes over the coroutine frame and runs it to its first co_await, where await_suspend leaves a
 * wait in the promise; Ready later checks that wait against the clock and frame from SetTime,
 * which therefore has to be called before RunDue in a frame. Stopping, cancelling and finishing
 * set a dead flag, and running_ holds back the sweeps of Stop and its kin while a routine or
 * delayed call is executing.
 */
#include "engine/core/routine.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"

namespace kelp {

// Returning normally from here lets the coroutine go on to its final suspend point, so a routine
// that threw reads as done() and is removed like one that finished.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        log::Error("A routine stopped on an exception: {}", e.what());
    } catch (...) {
        log::Error("A routine stopped on an unknown exception");
    }
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = {RoutineWait::Kind::Seconds, p.scheduler->now() + seconds, p.scheduler->frame(), {}};
}

void NextFrame::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = {RoutineWait::Kind::NextFrame, 0, p.scheduler->frame(), {}};
}

void WaitFor::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = {RoutineWait::Kind::Async, 0, p.scheduler->frame(), op.state()};
}

RoutineScheduler::~RoutineScheduler() {
    for (auto& e : entries_) e.h.destroy();
}

RoutineId RoutineScheduler::Start(Component* owner, Routine r) {
    Routine::Handle h = r.Release();
    if (!h) return 0;
    // Must precede the resume: the body may reach a co_await at once, and await_suspend reads the
    // scheduler from the promise.
    h.promise().scheduler = this;
    RoutineId id = nextId_++;
    entries_.push_back(Entry{id, owner, h});
    ++running_;
    h.resume();
    --running_;
    if (h.done()) {
        // Ended before its first wait; find it again, the vector may have grown meanwhile.
        for (auto& e : entries_)
            if (e.id == id) e.dead = true;
        if (running_ == 0) Sweep();
        return 0;
    }
    return id;
}

void RoutineScheduler::Stop(RoutineId id) {
    for (auto& e : entries_)
        if (e.id == id) e.dead = true;
    if (running_ == 0) Sweep();
}

void RoutineScheduler::StopAll(const Component* owner) {
    bool any = false;
    for (auto& e : entries_)
        if (e.owner == owner && !e.dead) e.dead = any = true;
    if (any && running_ == 0) Sweep();
}

void RoutineScheduler::Forget(const Component* owner) {
    for (auto& d : delayed_)
        if (d.owner == owner) d.dead = true;
    StopAll(owner);
    // StopAll sweeps only if it flagged a routine; this call removes the delayed calls of an owner
    // that had none.
    if (running_ == 0) Sweep();
}

std::size_t RoutineScheduler::RunningCount(const Component* owner) const {
    return std::count_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return !e.dead && (!owner || e.owner == owner); });
}

void RoutineScheduler::Invoke(Component* owner, std::string name, std::function<void()> fn,
                              double delay, double repeat) {
    delayed_.push_back(
        Delayed{owner, std::move(name), std::move(fn), now_ + delay, repeat, frame_});
}

void RoutineScheduler::CancelInvoke(const Component* owner, std::string_view name) {
    for (auto& d : delayed_)
        if (d.owner == owner && (name.empty() || d.name == name)) d.dead = true;
    if (running_ == 0) Sweep();
}

bool RoutineScheduler::IsInvoking(const Component* owner, std::string_view name) const {
    return std::any_of(delayed_.begin(), delayed_.end(), [&](const Delayed& d) {
        return !d.dead && d.owner == owner && (name.empty() || d.name == name);
    });
}

bool RoutineScheduler::Ready(const RoutineWait& w) const {
    // A wait set in frame 10 is refused for all of frame 10, even zero seconds or an operation
    // already done, and can first pass in frame 11.
    if (frame_ <= w.setFrame) return false;
    switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::NextFrame:
            return true;
        // A small tolerance so that sixty frames of 1/60 s make one second.
        case RoutineWait::Kind::Seconds:
            return now_ + 1e-9 >= w.until;
        case RoutineWait::Kind::Async:
            return !w.op || w.op->done;
    }
    return true;
}

void RoutineScheduler::RunDue() {
    ++running_;
    // Routines started during this pass are appended; their waits began this frame, so the
    // index loop reaches them without resuming them.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].dead || !Ready(entries_[i].h.promise().wait)) continue;
        // Copied out because the resumed body may call Start, and the append may move entries_ to
        // new memory.
        Routine::Handle h = entries_[i].h;
        RoutineId id = entries_[i].id;
        h.resume();
        if (h.done()) {
            for (auto& e : entries_)
                if (e.id == id) e.dead = true;
        }
    }
    for (std::size_t i = 0; i < delayed_.size(); ++i) {
        Delayed& d = delayed_[i];
        if (d.dead || frame_ <= d.setFrame || now_ + 1e-9 < d.at) continue;
        if (d.repeat > 0) {
            // Counting from the due time and not from now_ keeps the rhythm: due at 2.0 with
            // repeat 0.5, a call made at 2.1 is next due at 2.5. After a long frame, missed calls
            // are made up one per frame.
            d.at += d.repeat;
        } else {
            d.dead = true;
        }
        auto fn = d.fn;  // the call may append to delayed_
        fn();
    }
    --running_;
    Sweep();
}

void RoutineScheduler::Sweep() {
    // Must stay outside the index loops of RunDue: erasing shifts the entries, and destroy() on a
    // coroutine that is not suspended is undefined.
    std::erase_if(entries_, [](Entry& e) {
        if (!e.dead) return false;
        e.h.destroy();
        return true;
    });
    std::erase_if(delayed_, [](const Delayed& d) { return d.dead; });
}

}  // namespace kelp
