/*
 * Runs a timed melee strike and keeps the weapon's picture from showing across walls. Attack
 * checks the cooldown on the game clock and starts AttackCo, which waits and then damages what it
 * finds in a circle. Separately, LateUpdate reads the wall flags of the Controller2D that Start
 * looked up, and switches the picture off or back on.
 */
#include "game/movement/melee_attack.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/sprite_renderer.h"
#include "game/combat/i_can_take_damage.h"
#include "game/combat/projectile.h"
#include "game/movement/controller2d.h"

namespace kelp {

// A copy keeps the running cooldown in nextAttack. A data field added later must be listed here
// too, or copies get its default.
MeleeAttack::MeleeAttack(const MeleeAttack& o)
    : Component(o),
      CollisionMask(o.CollisionMask),
      multiDamage(o.multiDamage),
      damageToGive(o.damageToGive),
      pushObject(o.pushObject),
      MeleePoint(o.MeleePoint),
      areaSize(o.areaSize),
      attackRate(o.attackRate),
      attackAfterTime(o.attackAfterTime),
      nextAttack(o.nextAttack) {}

void MeleeAttack::Start() {
    mover_ = GetComponent<Controller2D>();
}

bool MeleeAttack::WeaponInWall() const {
    if (!mover_ || !MeleePoint) return false;
    const CollisionInfo& c = mover_->collisions;
    if (!c.left && !c.right) return false;
    // With walls on both sides the right one decides. A weapon at x 3.5 on a body at x 3 is in the
    // wall only if that wall is on the right.
    const float side = Sign(MeleePoint->transform().position().x - transform().position().x);
    return c.right ? side > 0 : side < 0;
}

void MeleeAttack::LateUpdate() {
    // Against a wall (sliding down it, jumping up along it, standing at it) the blade held out
    // in front would be drawn across the wall's tiles; turned away from the wall it shows again.
    if (WeaponInWall()) {
        if (hiddenPicture_) return;
        auto* picture = MeleePoint->GetComponent<SpriteRenderer>();
        // A picture that something else disabled is not remembered, so it is not switched on later
        // by mistake.
        if (!picture || !picture->enabled()) return;  // not shown anyway
        picture->SetEnabled(false);
        hiddenPicture_ = picture;
    } else if (SpriteRenderer* picture = hiddenPicture_.get()) {
        picture->SetEnabled(true);
        hiddenPicture_ = nullptr;
    }
}

bool MeleeAttack::Attack() {
    double now = engine().time().time;
    if (now <= nextAttack) return false;
    // With attackRate 0.2, an attack at time 10 blocks further ones until just after 10.2.
    nextAttack = static_cast<float>(now + attackRate);
    StartRoutine(AttackCo(attackAfterTime));
    return true;
}

Routine MeleeAttack::AttackCo(float delay) {
    co_await WaitSeconds{delay};
    // The position is read after the wait, so the strike lands where the weapon is then.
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
