/*
 * Spawns shots on a timer while the game is in the Playing state and hands each its destination
 * and speed. The time of the last shot is kept in nextFireRate, which Start sets and Update moves
 * on; Update relies on RateElapsed to tell when the next one is due.
 */
#include "game/enemies/pathed_projectile_spawner.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/enemies/pathed_projectile.h"
#include "game/enemies/rate_clock.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void PathedProjectileSpawner::Start() {
    // Counting the start as a shot puts the first real one a full interval later: started at 10 s
    // with a rate of 2, it fires at 12 s.
    nextFireRate = static_cast<float>(engine().time().time);
    if (!Destination)
        log::Error("Level data error: PathedProjectileSpawner \"{}\" has no Destination",
                   gameObject().name);
}

void PathedProjectileSpawner::Update() {
    GameManager* gm = GameManager::Instance(engine());
    if (!gm || gm->State != GameManager::GameState::Playing) return;
    const double now = engine().time().time;
    if (!RateElapsed(now, nextFireRate, fireRate)) return;
    // Taken from the current time and not from the due time, so a late shot delays the next one
    // instead of causing a burst to catch up.
    nextFireRate = static_cast<float>(now);

    const Vec3 at = transform().position();
    if (GameObject* shot = engine().Spawn(Projectile, at)) {
        if (auto* p = shot->GetComponent<PathedProjectile>())
            p->Initalize(Destination.get(), speed);
        else
            log::Error("Level data error: the projectile of spawner \"{}\" has no PathedProjectile",
                       gameObject().name);
    }
    if (SpawnEffect) engine().Spawn(SpawnEffect, at);
    SoundManager::PlaySfx(engine(), spawnSound, spawnSoundVolume);
}

void PathedProjectileSpawner::Register(Registry& r) {
    r.Register<PathedProjectileSpawner>("PathedProjectileSpawner")
        .field("Destination", &PathedProjectileSpawner::Destination)
        .field("Projectile", &PathedProjectileSpawner::Projectile)
        .field("SpawnEffect", &PathedProjectileSpawner::SpawnEffect)
        .field("spawnSound", &PathedProjectileSpawner::spawnSound)
        .field("spawnSoundVolume", &PathedProjectileSpawner::spawnSoundVolume)
        .field("speed", &PathedProjectileSpawner::speed)
        .field("fireRate", &PathedProjectileSpawner::fireRate)
        .field("nextFireRate", &PathedProjectileSpawner::nextFireRate);
}

}  // namespace kelp
