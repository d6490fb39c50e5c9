/*
 * Switches the fish off on a hit instead of destroying it, so the respawn callback can put the
 * same object back at the position saved in Start.
 */
#include "game/enemies/fish_ai.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void FishAI::Start() {
    _oldPosition = transform().position();
}

void FishAI::TakeDamage(float, Vec2, GameObject*) {
    if (DestroyEffect)
        engine().Spawn(DestroyEffect, transform().position(), transform().rotation());
    SoundManager::PlaySfx(engine(), deadSound, deadSoundVolume);
    gameObject().SetActive(false);
}

void FishAI::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    // Done whether or not the fish was killed: a living one is moved back to its start as well.
    transform().SetPosition(_oldPosition);
    gameObject().SetActive(true);
}

void FishAI::Register(Registry& r) {
    r.Register<FishAI>("FishAI")
        .field("DestroyEffect", &FishAI::DestroyEffect)
        .field("deadSound", &FishAI::deadSound)
        .field("deadSoundVolume", &FishAI::deadSoundVolume);
}

}  // namespace kelp
