/*
 * Hands health straight to the touching Player, without going through the game manager, then
 * switches itself off so that the respawn callback can bring it back.
 */
#include "game/objects/give_health.h"

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "game/flow/sound_manager.h"
#include "game/movement/player.h"

namespace kelp {

void GiveHealth::OnTriggerEnter(Collider& other) {
    Player* player = other.gameObject().GetComponent<Player>();
    if (!player) return;
    // Nothing is read back from this call, so the effect, the sound and the switching off follow
    // whatever the player makes of the amount.
    player->GiveHealth(healthToGive, &gameObject());  // shows its own "+" text
    // Only the position is passed on, not the pickup's rotation.
    if (Effect) engine().Spawn(Effect, transform().position());
    SoundManager::PlaySfx(engine(), soundEffect, soundEffectVolume);
    gameObject().SetActive(false);
}

void GiveHealth::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    if (isRespawnCheckPoint) gameObject().SetActive(true);
}

void GiveHealth::Register(Registry& r) {
    r.Register<GiveHealth>("GiveHealth")
        .field("healthToGive", &GiveHealth::healthToGive)
        .field("Effect", &GiveHealth::Effect)
        .field("isRespawnCheckPoint", &GiveHealth::isRespawnCheckPoint)
        .field("soundEffect", &GiveHealth::soundEffect)
        .field("soundEffectVolume", &GiveHealth::soundEffectVolume);
}

}  // namespace kelp
