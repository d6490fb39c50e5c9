/*
 * A routine begun in Start calls Fire at intervals, and isFiring links it to the trigger callback:
 * Fire sets it, and either the first burn or Stopped clears it.
 */
#include "game/enemies/flame_fire.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/render/animator.h"
#include "game/movement/player.h"

namespace kelp {

void FlameFire::Start() {
    anim = gameObject().GetComponentInChildren<Animator>();
    StartRoutine(FireRateCo(fireRate));
}

Routine FlameFire::FireRateCo(float time) {
    for (;;) {
        // The wait comes first: at 3 seconds the flames start about 3, 6 and 9 seconds after
        // Start.
        co_await WaitSeconds{time};
        Fire();
        // Read again each round, so a changed fireRate counts from the next wait.
        time = fireRate;
    }
}

void FlameFire::Fire() {
    if (Animator* a = anim.get()) a->SetTrigger("fire");
    isFiring = true;
}

void FlameFire::OnTriggerStay(Collider& other) {
    if (!isFiring) return;
    Player* player = other.gameObject().GetComponent<Player>();
    if (!player) return;
    player->TakeDamage(damageToPlayer, Vec2{5, 5}, &gameObject());
    isFiring = false;  // one burn per flame, however long the player stays in it
}

void FlameFire::Register(Registry& r) {
    r.Register<FlameFire>("FlameFire")
        .field("fireRate", &FlameFire::fireRate)
        .field("damageToPlayer", &FlameFire::damageToPlayer)
        .op("Fire", &FlameFire::Fire)
        .op("Stopped", &FlameFire::Stopped);
}

}  // namespace kelp
