/*
 * Plays a controller one step at a time. LateUpdate passes the frame's time to Step, which
 * advances the clock, sends the events passed, shows the frame and then takes at most one
 * transition through Enter. playing_, state_ and stateTime_ together hold the position. A playing_
 * that differs from `controller` means the controller was swapped, and the next step starts over
 * at its entry state. Event handlers can change all of this, so playing_ is compared again after
 * messages go out.
 */
#include "engine/render/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/sprite_renderer.h"

namespace kelp {

using Cond = AnimatorController::Condition;

float Animator::GetFloat(std::string_view name) const {
    auto it = floats_.find(name);
    if (it != floats_.end()) return it->second;
    if (controller)
        if (auto* p = controller->FindParameter(std::string(name))) return p->defaultFloat;
    return 0;
}

bool Animator::GetBool(std::string_view name) const {
    auto it = bools_.find(name);
    if (it != bools_.end()) return it->second;
    if (controller)
        if (auto* p = controller->FindParameter(std::string(name))) return p->defaultBool;
    return false;
}

std::string Animator::CurrentState() const {
    if (!playing_ || state_ < 0 || state_ >= static_cast<int>(playing_->states.size())) return {};
    return playing_->states[static_cast<std::size_t>(state_)].name;
}

float Animator::NormalizedTime() const {
    if (!playing_ || state_ < 0) return 0;
    int clip = playing_->states[static_cast<std::size_t>(state_)].clip;
    float len = clip >= 0 ? playing_->clips[static_cast<std::size_t>(clip)].length() : 0;
    if (len <= 0) return freshState_ ? 0.0f : 1.0f;  // nothing to play: done once stepped
    return static_cast<float>(stateTime_ / len);
}

bool Animator::Play(std::string_view state) {
    if (!controller) return false;
    int s = controller->FindState(std::string(state));
    if (s < 0) return false;
    // Must be set before Enter, which shows a frame from playing_. It also keeps the next Step
    // from seeing a swap and going back to the entry state.
    playing_ = controller.get();
    Enter(s);
    return true;
}

void Animator::Enter(int state) {
    state_ = state;
    stateTime_ = 0;
    freshState_ = true;
    ShowFrame();
}

bool Animator::Holds(const Cond& c) const {
    switch (c.op) {
        case Cond::Op::Greater:
            return GetFloat(c.parameter) > c.value;
        case Cond::Op::Less:
            return GetFloat(c.parameter) < c.value;
        case Cond::Op::GreaterEqual:
            return GetFloat(c.parameter) >= c.value;
        case Cond::Op::LessEqual:
            return GetFloat(c.parameter) <= c.value;
        case Cond::Op::Equal:
            return GetFloat(c.parameter) == c.value;
        case Cond::Op::NotEqual:
            return GetFloat(c.parameter) != c.value;
        case Cond::Op::IsTrue:
            return GetBool(c.parameter);
        case Cond::Op::IsFalse:
            return !GetBool(c.parameter);
        case Cond::Op::Trigger:
            return IsTriggerSet(c.parameter);
    }
    return false;
}

// Sends the events in the span after `from` up to and including `to`, so one on the border of two
// steps goes out once; includeFrom adds the start for a fresh state. For a loop the times count on
// across plays: with length 0.5, an event at 0.1 and a step from 0.4 to 0.7, the second play puts
// it at 0.6 and it is sent.
void Animator::FireEvents(const AnimationClip& clip, double from, double to, bool includeFrom) {
    if (clip.events.empty() || to < from) return;
    double len = clip.length();
    // At most a few passes per step, so that a tiny looping clip cannot flood the object.
    constexpr int kMaxPasses = 4;
    // Names are copied out first, so the clip is no longer read once handlers run.
    std::vector<std::string> due;
    if (!clip.loop || len <= 0) {
        for (const auto& e : clip.events)
            if ((e.time > from || (includeFrom && e.time >= from)) && e.time <= to)
                due.push_back(e.name);
    } else {
        long first = static_cast<long>(std::floor(from / len));
        long last = static_cast<long>(std::floor(to / len));
        for (long k = first; k <= last && k < first + kMaxPasses; ++k)
            for (const auto& e : clip.events) {
                double t = e.time + static_cast<double>(k) * len;
                if ((t > from || (includeFrom && t >= from)) && t <= to) due.push_back(e.name);
            }
    }
    for (const std::string& name : due) {
        gameObject().SendMessage(name);
        if (playing_ != controller.get()) return;  // a handler changed the controller
    }
}

SpriteRenderer* Animator::Target() {
    if (!targetResolved_) {
        // Set before the search, so a failed lookup isn't repeated each frame. A later change of
        // `renderer` is not picked up.
        targetResolved_ = true;
        SpriteRenderer* r = nullptr;
        if (!renderer.empty()) {
            if (GameObject* child = gameObject().FindChild(renderer))
                r = child->GetComponent<SpriteRenderer>();
        } else {
            r = gameObject().GetComponentInChildren<SpriteRenderer>(true);
        }
        target_ = r;
    }
    return target_.get();
}

void Animator::ShowFrame() {
    if (!playing_ || state_ < 0) return;
    int ci = playing_->states[static_cast<std::size_t>(state_)].clip;
    if (ci < 0) return;
    const AnimationClip& clip = playing_->clips[static_cast<std::size_t>(ci)];
    if (clip.frames.empty()) return;
    long n = static_cast<long>(clip.frames.size());
    long frame = static_cast<long>(std::floor(stateTime_ * clip.fps));
    // Time runs on past the clip's end. At 10 fps with 4 frames, 0.65 s gives 6, which a loop
    // wraps to frame 2 and other clips hold at frame 3.
    frame = clip.loop ? ((frame % n) + n) % n : std::clamp(frame, 0L, n - 1);
    if (SpriteRenderer* r = Target()) {
        const SpriteRef& s = clip.frames[static_cast<std::size_t>(frame)];
        if (s) r->sprite = s;
    }
}

void Animator::Step(float dt) {
    if (!controller || controller->states.empty()) return;
    if (playing_ != controller.get() || state_ < 0 ||
        state_ >= static_cast<int>(controller->states.size())) {
        // First step, or the controller was swapped: start at its entry state.
        playing_ = controller.get();
        Enter(
            std::clamp(controller->entryState, 0, static_cast<int>(controller->states.size()) - 1));
    }
    const AnimatorController& c = *playing_;
    const auto& st = c.states[static_cast<std::size_t>(state_)];
    double before = stateTime_;
    // A negative speed stops playback instead of running it backwards.
    double advance = static_cast<double>(std::max(0.0f, dt * st.speed * speed));
    stateTime_ += advance;
    bool includeStart = freshState_;
    freshState_ = false;
    if (st.clip >= 0) {
        const AnimationClip& clip = c.clips[static_cast<std::size_t>(st.clip)];
        double len = clip.length();
        // Without a loop both ends are capped, so a finished clip gives an empty span and sends
        // nothing more. stateTime_ itself isn't capped and still grows.
        double to = clip.loop ? stateTime_ : std::min(stateTime_, len);
        double from = clip.loop ? before : std::min(before, len);
        if (to > from || includeStart) FireEvents(clip, from, to, includeStart);
        if (playing_ != &c || state_ < 0) return;  // an event handler took over
    }
    ShowFrame();

    // Read after the events, so if a handler called Play, the new state is the one tested.
    float normalized = NormalizedTime();
    for (const auto& t : c.transitions) {
        if (t.from >= 0 && t.from != state_) continue;
        if (t.from < 0 && t.to == state_ && !t.canTransitionToSelf) continue;
        if (t.from < 0 && std::find(t.except.begin(), t.except.end(), state_) != t.except.end())
            continue;
        if (t.hasExitTime && normalized < t.exitTime) continue;
        bool ok = std::all_of(t.conditions.begin(), t.conditions.end(),
                              [&](const Cond& k) { return Holds(k); });
        if (!ok) continue;
        // Triggers are used up only by the transition taken. One whose other conditions failed
        // leaves them set for a later step.
        for (const auto& k : t.conditions)
            if (k.op == Cond::Op::Trigger) ResetTrigger(k.parameter);
        Enter(t.to);
        break;
    }
}

// Parameters are kept, including triggers that are still set.
void Animator::OnEnable() {
    // Shown again: play from the entry state, as a fresh animator would.
    state_ = -1;
    playing_ = nullptr;
}

void Animator::Start() {
    // Shows the entry state before the first LateUpdate, and sends its events at 0. A state
    // already chosen with Play is left alone.
    if (controller && state_ < 0) Step(0);
}

void Animator::LateUpdate() {
    Step(engine().time().deltaTime);
}

void Animator::Register(Registry& r) {
    r.Register<Animator>("Animator")
        .field("controller", &Animator::controller)
        .field("renderer", &Animator::renderer)
        .field("speed", &Animator::speed);
}

}  // namespace kelp
