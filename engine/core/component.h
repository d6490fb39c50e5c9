#pragma once
// A behaviour attached to a GameObject. The engine calls its hooks in the order of phase.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace kelp {

class Engine;
class GameObject;
class Transform;
class Collider;
class ComponentType;

class Component : public Object {
  public:
    Component() = default;
    // Copies carry the data fields only; engine bookkeeping starts fresh.
    Component(const Component& o) : Object(o), enabled_(o.enabled_), frameHooks_(o.frameHooks_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    /// Switches the component on or off (OnEnable / OnDisable when its object is active).
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;

    // Hooks. Awake: when the object is first active. OnEnable/OnDisable: every time the
    // component becomes (in)active. Start: once, before its first update of either kind.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDestroy() {}
    // Trigger callbacks, for pairs in which one collider is a trigger.
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}

    /// Starts a routine owned by this component; it runs at once up to its first wait.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    /// Calls the operation registered under `op` for this component's type after `delay`
    /// seconds of game time (repeating every `repeat` seconds when repeat > 0).
    void Invoke(std::string_view op, float delay, float repeat = 0);
    /// Cancels pending calls of `op`, or of every operation when `op` is empty.
    void CancelInvoke(std::string_view op = {});
    bool IsInvoking(std::string_view op) const;

    /// The registered type of this component (null if its type was never registered).
    const ComponentType* type() const;

    // The frame hooks a type overrides; the engine calls only those (a level is mostly
    // pictures whose components do nothing each frame). Set where components are made.
    enum FrameHook : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kAllFrameHooks = 7 };
    template <class T>
    static constexpr uint8_t FrameHooksOf() {
        uint8_t m = 0;
        if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>)
            m |= kFixedUpdate;
        if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>)
            m |= kUpdate;
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>)
            m |= kLateUpdate;
        return m;
    }
    template <class T>
    void MarkFrameHooksOf() {
        frameHooks_ = FrameHooksOf<T>();
    }

  private:
    friend class Engine;
    friend class GameObject;
    friend class ObjectBuilder;
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;
    uint8_t frameHooks_ = kAllFrameHooks;
    mutable const ComponentType* type_ = nullptr;
};

}  // namespace kelp
