/*
 * Launches a shot and sorts what it touches. A shooter calls Initialize, which stores the flight
 * data; OnTriggerEnter then passes each contact to exactly one virtual reaction. Movement and
 * damage are left to subclasses.
 */
#include "game/combat/projectile.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/combat/i_can_take_damage.h"

namespace kelp {

ICanTakeDamage* DamageTarget(GameObject& object) {
    return object.GetComponent<ICanTakeDamage>();
}

void Projectile::Initialize(GameObject* owner, Vec2 direction, Vec2 initialVelocity) {
    // atan2 gives radians and the division turns them into degrees: direction (0, 1) gives 90.
    transform().SetRotation(std::atan2(direction.y, direction.x) / kDegToRad);
    Owner = owner;
    Direction = direction;
    InitialVelocity = initialVelocity;
    // Runs last so that an override can already read the owner, direction and velocity.
    OnInitialized();
}

void Projectile::OnTriggerEnter(Collider& other) {
    GameObject& o = other.gameObject();
    // Layer 3 tests bit 8; a mask of 0 ignores every layer, the owner's included.
    if ((LayerCollision & (1u << o.layer)) == 0) {
        OnNotCollideWith(other);
    } else if (&o == Owner.get()) {
        OnCollideOwner();
    } else if (ICanTakeDamage* target = DamageTarget(o)) {
        // A shot that can itself be damaged counts as an obstacle, not as a victim.
        if (o.GetComponent<Projectile>())
            OnCollideOther(other);
        else
            OnCollideTakeDamage(other, *target);
    } else {
        OnCollideOther(other);
    }
}

void Projectile::Register(Registry& r) {
    r.Register<Projectile>("Projectile")
        .field("Speed", &Projectile::Speed)
        .maskField("LayerCollision", &Projectile::LayerCollision);
}

}  // namespace kelp
