/*
 * Splits a shot into payment and launch: Fire checks ammunition and cooldown and pays at once,
 * then leaves the spawning to the routine FireCo, which runs out the delay first.
 */
#include "game/movement/range_attack.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/combat/projectile.h"
#include "game/flow/game_manager.h"

namespace kelp {

bool RangeAttack::Fire() {
    GameManager* gm = GameManager::Instance(engine());
    if (!gm || gm->Bullet < 1) return false;
    double now = engine().time().time;
    // Cooldown in game seconds: with fireRate 0.5 a shot at 10.0 sets nextFire to 10.5, and a
    // request at exactly 10.5 is still refused. A refused request costs nothing, since payment
    // comes after this test.
    if (now <= nextFire) return false;
    nextFire = static_cast<float>(now + fireRate);
    gm->Bullet -= 1;
    StartRoutine(FireCo(fireDelay));
    return true;
}

Routine RangeAttack::FireCo(float delay) {
    co_await WaitSeconds{delay};
    // Facing and muzzle position are read after the delay, so a turn made during it changes where
    // the shot goes.
    Vec2 dir{transform().localScale.x > 0 ? 1.0f : -1.0f, 0};
    if (inverseDirection) dir = -dir;
    Vec3 at = FirePoint ? FirePoint->transform().position() : transform().position();
    GameObject* shot = engine().Spawn(Projectile, at, 0);
    if (!shot) co_return;
    if (auto* p = shot->GetComponent<kelp::Projectile>())
        p->Initialize(&gameObject(), dir, {0, 0});
    else
        log::Error("Level data error: the projectile template \"{}\" has no Projectile",
                   Projectile->name);
}

void RangeAttack::Register(Registry& r) {
    r.Register<RangeAttack>("RangeAttack")
        .field("FirePoint", &RangeAttack::FirePoint)
        .field("Projectile", &RangeAttack::Projectile)
        .field("fireDelay", &RangeAttack::fireDelay)
        .field("fireRate", &RangeAttack::fireRate)
        .field("inverseDirection", &RangeAttack::inverseDirection);
}

}  // namespace kelp
