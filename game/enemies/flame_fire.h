#pragma once
// A flame jet that fires every `fireRate` seconds and burns a player standing in it once per
// flame, with its own contact code.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Animator;

class FlameFire : public Component {
  public:
    float fireRate = 3;
    float damageToPlayer = 50;
    /// Its object's (or first child's) animator, found at start; trigger "fire".
    Ref<Animator> anim;
    /// The flame can hurt now.
    bool isFiring = false;

    void Start() override;
    void OnTriggerStay(Collider& other) override;

    /// Starts a flame.
    void Fire();
    /// The flame has died down; called by the flame animation.
    void Stopped() { isFiring = false; }
    /// Waits `time` seconds, fires, and so on for ever.
    Routine FireRateCo(float time);

    static void Register(Registry& r);
};

}  // namespace kelp
