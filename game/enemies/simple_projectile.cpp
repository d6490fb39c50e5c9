/*
 * Flies a shot by its direction and counts down its life. Running out of time, hitting something
 * and being shot down all finish in DestroyProjectile, which sets the flag that the other methods
 * test first. Sounds and points are handled before that call, because each cause of the end has
 * its own.
 */
#include "game/enemies/simple_projectile.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/enemies/shot_points.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void SimpleProjectile::Update() {
    if (ended_) return;
    const float dt = engine().time().deltaTime;
    timeToLive -= dt;
    // A shot whose time runs out does not move in that frame and plays no sound.
    if (timeToLive <= 0) {
        DestroyProjectile();
        return;
    }
    // Only the shooter's horizontal speed carries over, scaled with the direction.
    Vec3 p = transform().position();
    // With Direction.x 1, InitialVelocity.x 0.5, Speed 10 and a frame of 0.02 s, the shot moves
    // 0.3 units instead of 0.2.
    p.x += (Direction.x + InitialVelocity.x) * Speed * dt;
    p.y += Direction.y * Speed * dt;
    transform().SetPosition(p);
}

void SimpleProjectile::OnCollideTakeDamage(Collider&, ICanTakeDamage& target) {
    if (ended_) return;
    // Passes the shot itself as instigator, so the target can trace the hit to its owner through
    // Projectile.
    target.TakeDamage(static_cast<float>(Damage), Vec2{0, 0}, &gameObject());
    SoundManager::PlaySfx(engine(), soundHitEnemy, soundHitEnemyVolume);
    DestroyProjectile();
}

void SimpleProjectile::OnCollideOther(Collider&) {
    if (ended_) return;
    SoundManager::PlaySfx(engine(), soundHitNothing, soundHitNothingVolume);
    DestroyProjectile();
}

void SimpleProjectile::TakeDamage(float, Vec2, GameObject* instigator) {
    if (ended_) return;
    if (pointToGivePlayer != 0 && IsPlayerShot(instigator))
        GiveShotPoints(engine(), pointToGivePlayer, transform().position().xy());
    SoundManager::PlaySfx(engine(), soundHitNothing, soundHitNothingVolume);
    DestroyProjectile();
}

void SimpleProjectile::DestroyProjectile() {
    // Also registered as an operation, so it needs its own guard against spawning the effect
    // twice.
    if (ended_) return;
    ended_ = true;
    if (DestroyEffect) engine().Spawn(DestroyEffect, transform().position());
    engine().Destroy(&gameObject());
}

void SimpleProjectile::Register(Registry& r) {
    r.Register<SimpleProjectile, Projectile>("SimpleProjectile")
        .field("Damage", &SimpleProjectile::Damage)
        .field("DestroyEffect", &SimpleProjectile::DestroyEffect)
        .field("pointToGivePlayer", &SimpleProjectile::pointToGivePlayer)
        .field("timeToLive", &SimpleProjectile::timeToLive)
        .field("soundHitEnemy", &SimpleProjectile::soundHitEnemy)
        .field("soundHitEnemyVolume", &SimpleProjectile::soundHitEnemyVolume)
        .field("soundHitNothing", &SimpleProjectile::soundHitNothing)
        .field("soundHitNothingVolume", &SimpleProjectile::soundHitNothingVolume)
        .op("DestroyProjectile", &SimpleProjectile::DestroyProjectile);
}

}  // namespace kelp
