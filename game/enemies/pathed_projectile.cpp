/*
 * Moves a shot toward a destination object, reading that object's position anew each frame. Update
 * ends the shot on arrival and TakeDamage ends it when it is shot down. Both go through End, whose
 * flag stops whichever comes second.
 */
#include "game/enemies/pathed_projectile.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/enemies/shot_points.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void PathedProjectile::Initalize(GameObject* destination, float speed) {
    _destination = destination;
    _speed = speed;
}

void PathedProjectile::Update() {
    GameObject* dest = _destination.get();
    if (ended_ || !dest) return;
    const Vec3 to = dest->transform().position();
    Vec3 p = transform().position();
    const Vec3 d = to - p;
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float step = _speed * engine().time().deltaTime;
    // The step is capped at the remaining distance so that the shot can't overshoot: with a step
    // of 0.5 it covers a quarter of the way from 2 units off, and from 0.4 units it lands on the
    // point.
    p = (dist <= step || dist == 0) ? to : p + d * (step / dist);
    transform().SetPosition(p);

    const Vec3 left = to - p;
    // Compares squared lengths, so 0.01 means within 0.1 units of the point.
    if (left.x * left.x + left.y * left.y + left.z * left.z <= 0.01f) End();
}

void PathedProjectile::TakeDamage(float, Vec2, GameObject* instigator) {
    if (!canBeKill || ended_) return;
    End();
    SoundManager::PlaySfx(engine(), soundDestroy, soundDestroyVolume);
    if (IsPlayerShot(instigator) && pointToGivePlayer != 0)
        GiveShotPoints(engine(), pointToGivePlayer, transform().position().xy());
}

void PathedProjectile::End() {
    ended_ = true;
    if (DestroyEffect) engine().Spawn(DestroyEffect, transform().position());
    engine().Destroy(&gameObject());
}

void PathedProjectile::Register(Registry& r) {
    r.Register<PathedProjectile>("PathedProjectile")
        .field("_destination", &PathedProjectile::_destination)
        .field("_speed", &PathedProjectile::_speed)
        .field("canBeKill", &PathedProjectile::canBeKill)
        .field("DestroyEffect", &PathedProjectile::DestroyEffect)
        .field("pointToGivePlayer", &PathedProjectile::pointToGivePlayer)
        .field("soundDestroy", &PathedProjectile::soundDestroy)
        .field("soundDestroyVolume", &PathedProjectile::soundDestroyVolume);
}

}  // namespace kelp
