/*
 * Switches one object on and changes the level's music when the "Play" operation runs; each half
 * is skipped by itself when its object or clip is not set.
 */
#include "game/enemies/boss_fight_stage.h"

#include "engine/core/game_object.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void BossFightStage::Play() {
    if (GameObject* shown = Show.get()) shown->SetActive(true);
    if (music) SoundManager::PlayMusic(engine(), music, musicVolume);
}

void BossFightStage::Register(Registry& r) {
    r.Register<BossFightStage>("BossFightStage")
        .field("music", &BossFightStage::music)
        .field("musicVolume", &BossFightStage::musicVolume)
        .field("Show", &BossFightStage::Show)
        .op("Play", &BossFightStage::Play);
}

}  // namespace kelp
