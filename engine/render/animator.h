#pragma once
// An animation state machine driven by named parameters: floats, bools and triggers.
#include <map>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"

namespace kelp {

class Animator : public Component {
public:
    AnimatorControllerRef controller;

    void SetFloat(std::string_view name, float v) { floats_[std::string(name)] = v; }
    void SetBool(std::string_view name, bool v) { bools_[std::string(name)] = v; }
    /// Sets a trigger; it stays set until the state machine consumes it (or ResetTrigger).
    void SetTrigger(std::string_view name) {
        triggers_[std::string(name)] = true;
        ++triggerCounts_[std::string(name)];
    }
    void ResetTrigger(std::string_view name) { triggers_[std::string(name)] = false; }

    float GetFloat(std::string_view name) const { return Find(floats_, name, 0.0f); }
    bool GetBool(std::string_view name) const { return Find(bools_, name, false); }
    bool IsTriggerSet(std::string_view name) const { return Find(triggers_, name, false); }
    /// How often the trigger was set since this animator was created.
    int TriggerCount(std::string_view name) const { return Find(triggerCounts_, name, 0); }

    static void Register(Registry& r) {
        r.Register<Animator>("Animator").field("controller", &Animator::controller);
    }

private:
    template <class M, class V>
    static V Find(const M& m, std::string_view k, V def) {
        auto it = m.find(k);
        return it == m.end() ? def : it->second;
    }
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, bool, std::less<>> bools_;
    std::map<std::string, bool, std::less<>> triggers_;
    std::map<std::string, int, std::less<>> triggerCounts_;
};

}  // namespace kelp
