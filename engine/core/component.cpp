/*
 * Gives a component its link to the object it sits on and, through that object, to the engine.
 * Switching, routines and delayed calls are passed on to the engine, which runs the hooks.
 * transform() and engine() need an attached object, while SetEnabled, StartRoutine and Invoke also
 * cope without one.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

Transform& Component::transform() const {
    return object_->transform();
}
Engine& Component::engine() const {
    return object_->engine();
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    // Without an object there is no engine to run hooks, so only the flag is kept.
    if (!object_) {
        enabled_ = on;
        return;
    }
    object_->engine().SetComponentEnabled(*this, on);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ && object_->activeInHierarchy();
}

RoutineId Component::StartRoutine(Routine routine) {
    // As with deactivation, which stops routines, a switched-off object runs none.
    if (!object_ || !object_->activeInHierarchy()) {
        log::Warn("A routine was not started: \"{}\" is switched off",
                  object_ ? object_->name : "?");
        return 0;
    }
    return engine().routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
    engine().routines().Stop(id);
}

void Component::StopAllRoutines() {
    engine().routines().StopAll(this);
}

const ComponentType* Component::type() const {
    // typeid of *this gives the most derived class. A found type is cached; a failed lookup leaves
    // null, so the next call searches again.
    if (!type_ && object_) type_ = engine().registry().Find(std::type_index(typeid(*this)));
    return type_;
}

void Component::Invoke(std::string_view op, float delay, float repeat) {
    if (!object_) {
        log::Error("Invoke(\"{}\") on a component that belongs to no object", op);
        return;
    }
    const ComponentType* t = type();
    const OperationBinding* b = t ? t->FindOperation(op) : nullptr;
    if (!b || !b->call) {
        log::Error("Invoke: {} on \"{}\" has no operation \"{}\" without an argument",
                   t ? t->name : "a component", object_->name, op);
        return;
    }
    // The delayed call holds a Ref instead of this, so a component gone before the delay ends is
    // skipped.
    Ref<Component> self(this);
    auto call = b->call;
    engine().routines().Invoke(
        this, std::string(op),
        [self, call] {
            if (Component* c = self.get()) call(*c);
        },
        delay, repeat);
}

void Component::CancelInvoke(std::string_view op) {
    engine().routines().CancelInvoke(this, op);
}

bool Component::IsInvoking(std::string_view op) const {
    return object_->engine().routines().IsInvoking(this, op);
}

}  // namespace kelp
