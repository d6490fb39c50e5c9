#pragma once
// An instant-death zone: the player dies through the level manager; optionally enemies, or
// anything at all, are switched off on entry.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class KillPlayerOnTouch : public Component {
  public:
    /// Also switch off entering objects that can take damage.
    bool killEnemies = false;
    /// Switch off every entering object (the player too, without a death).
    bool killAnything = false;

    void OnTriggerEnter(Collider& other) override;

    static void Register(Registry& r);
};

}  // namespace kelp
