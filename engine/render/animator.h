#pragma once
// An animation state machine driven by named parameters: floats, bools and triggers. With a
// controller it plays the current state's clip in game time (after the updates of the frame,
// so that parameters set this frame count), moves between states by the controller's
// transitions, shows each frame on a sprite renderer, and sends the clips' events as named
// messages to its object. Without one it only keeps the parameters.
#include <map>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"

namespace kelp {

class SpriteRenderer;

class Animator : public Component {
  public:
    AnimatorControllerRef controller;
    /// The child (name or path) whose sprite renderer shows the frames; empty: this object's,
    /// else the first one among its children.
    std::string renderer;
    /// Playback speed of every state.
    float speed = 1;

    Animator() = default;
    // A copy keeps the settings and parameters and starts playing afresh.
    Animator(const Animator& o)
        : Component(o),
          controller(o.controller),
          renderer(o.renderer),
          speed(o.speed),
          floats_(o.floats_),
          bools_(o.bools_),
          triggers_(o.triggers_) {}

    void SetFloat(std::string_view name, float v) { floats_[std::string(name)] = v; }
    void SetBool(std::string_view name, bool v) { bools_[std::string(name)] = v; }
    /// Sets a trigger; it stays set until the state machine consumes it (or ResetTrigger).
    void SetTrigger(std::string_view name) {
        triggers_[std::string(name)] = true;
        ++triggerCounts_[std::string(name)];
    }
    void ResetTrigger(std::string_view name) { triggers_[std::string(name)] = false; }

    /// The value set, else the controller's default, else 0 / false.
    float GetFloat(std::string_view name) const;
    bool GetBool(std::string_view name) const;
    bool IsTriggerSet(std::string_view name) const { return Find(triggers_, name, false); }
    /// How often the trigger was set since this animator was created.
    int TriggerCount(std::string_view name) const { return Find(triggerCounts_, name, 0); }

    /// The current state's name; empty before the first step or without a controller.
    std::string CurrentState() const;
    /// Seconds of playback in the current state (its speed applied), and the same in plays of
    /// its clip (1 = played once).
    float StateTime() const { return stateTime_; }
    float NormalizedTime() const;
    /// Switches to a state at once (its clip from the start); false for an unknown name.
    bool Play(std::string_view state);

    /// Advances playback by `dt` seconds: clip time and its events, then one transition.
    void Step(float dt);

    void OnEnable() override;
    void Start() override;
    void LateUpdate() override;

    static void Register(Registry& r);

  private:
    template <class M, class V>
    static V Find(const M& m, std::string_view k, V def) {
        auto it = m.find(k);
        return it == m.end() ? def : it->second;
    }
    void Enter(int state);
    bool Holds(const AnimatorController::Condition& c) const;
    void FireEvents(const AnimationClip& clip, double from, double to, bool includeFrom);
    void ShowFrame();
    SpriteRenderer* Target();

    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, bool, std::less<>> bools_;
    std::map<std::string, bool, std::less<>> triggers_;
    std::map<std::string, int, std::less<>> triggerCounts_;

    const AnimatorController* playing_ = nullptr;  // the controller the state refers to
    int state_ = -1;
    double stateTime_ = 0;
    bool freshState_ = true;  // nothing played yet in this state: events at 0 are due
    Ref<SpriteRenderer> target_;
    bool targetResolved_ = false;
};

}  // namespace kelp
