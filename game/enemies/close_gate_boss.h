#pragma once
// Shuts the arena behind the player: once a player enters its trigger, the gate moves to its
// closed place by at most one unit a frame, and nothing opens it again. It sits on an object of
// its own (a detector that switches its object off would stop the gate half-way).
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kelp {

class CloseGateBoss : public Component {
  public:
    bool close = false;
    Ref<GameObject> TheGate;
    /// Where the closed gate stands.
    Ref<GameObject> targetPos;

    void OnTriggerEnter(Collider& other) override;
    void Update() override;

    static void Register(Registry& r);
};

}  // namespace kelp
