#include "game/movement/melee_attack.h"

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/combat/i_can_take_damage.h"
#include "game/combat/projectile.h"

namespace kelp {

bool MeleeAttack::Attack() {
    double now = engine().time().time;
    if (now <= nextAttack) return false;
    nextAttack = static_cast<float>(now + attackRate);
    StartRoutine(AttackCo(attackAfterTime));
    return true;
}

Routine MeleeAttack::AttackCo(float delay) {
    co_await WaitSeconds{delay};
    Vec3 c = MeleePoint ? MeleePoint->transform().position() : transform().position();
    for (Collider* hit :
         PhysicsWorld::Of(engine()).OverlapCircleAll(c.xy(), areaSize, CollisionMask)) {
        ICanTakeDamage* target = DamageTarget(hit->gameObject());
        if (!target) continue;
        target->TakeDamage(damageToGive, pushObject, &gameObject());
        if (!multiDamage) break;
    }
}

void MeleeAttack::Register(Registry& r) {
    r.Register<MeleeAttack>("MeleeAttack")
        .maskField("CollisionMask", &MeleeAttack::CollisionMask)
        .field("multiDamage", &MeleeAttack::multiDamage)
        .field("damageToGive", &MeleeAttack::damageToGive)
        .field("pushObject", &MeleeAttack::pushObject)
        .field("MeleePoint", &MeleeAttack::MeleePoint)
        .field("areaSize", &MeleeAttack::areaSize)
        .field("attackRate", &MeleeAttack::attackRate)
        .field("attackAfterTime", &MeleeAttack::attackAfterTime);
}

}  // namespace kelp
