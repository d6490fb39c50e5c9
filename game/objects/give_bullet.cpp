/*
 * Gives bullets and points once to an object that carries a Player, with a sound and an optional
 * effect, and then switches itself off until the respawn callback switches it on.
 */
#include "game/objects/give_bullet.h"

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"
#include "game/movement/player.h"

namespace kelp {

void GiveBullet::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().GetComponent<Player>()) return;
    SoundManager::PlaySfx(engine(), sound, soundVolume);
    // A missing game manager costs only the payout; the box is used up all the same.
    if (GameManager* gm = GameManager::Instance(engine())) {
        gm->AddBullet(bulletToAdd);
        gm->AddPoint(pointToAdd);
    }
    if (Effect) engine().Spawn(Effect, transform().position(), transform().rotation());
    // Switched off, not destroyed, so that the respawn callback still has an object to bring back.
    gameObject().SetActive(false);
}

void GiveBullet::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    if (isRespawnCheckPoint) gameObject().SetActive(true);
}

void GiveBullet::Register(Registry& r) {
    r.Register<GiveBullet>("GiveBullet")
        .field("bulletToAdd", &GiveBullet::bulletToAdd)
        .field("pointToAdd", &GiveBullet::pointToAdd)
        .field("Effect", &GiveBullet::Effect)
        .field("isRespawnCheckPoint", &GiveBullet::isRespawnCheckPoint)
        .field("sound", &GiveBullet::sound)
        .field("soundVolume", &GiveBullet::soundVolume);
}

}  // namespace kelp
