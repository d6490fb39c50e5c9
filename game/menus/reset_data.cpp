/*
 * Rewrites the local store in bulk, then loads the current scene again. Reset and UnlockAll finish
 * their writes before calling Restart, so what the new scene reads is already in place.
 */
#include "game/menus/reset_data.h"

#include <limits>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "game/flow/global_value.h"
#include "game/flow/loading_sreen.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void ResetData::Start() {
    soundManager = engine().FindObjectOfType<SoundManager>();
}

void ResetData::Restart() {
    LoadingSreen::Show(engine());
    // The scene is named by its own build index, so the tool works in whichever scene holds it.
    engine().LoadSceneAsync(engine().currentScene().buildIndex);
    if (soundManager) SoundManager::PlaySfx(engine(), soundManager->soundClick);
}

void ResetData::Reset() {
    // Reaches beyond level progress: currency balances and owned shop items are kept in this store
    // too.
    LocalStore(engine()).DeleteAll();
    log::Info("Developer tools: every saved value removed");
    Restart();
}

// Overwrites whatever the keys held. MainMenu_World takes a value above 0 as unlocked, so 10000
// opens worlds 1 to 3 there.
void ResetData::UnlockAll() {
    KeyValueStore& store = LocalStore(engine());
    store.SetInt(GlobalValue::WorldReached, std::numeric_limits<int32_t>::max());
    for (int n = 1; n <= 99; ++n) store.SetInt(std::to_string(n), 10000);
    // The menu reads a world's progress from "WorldUnlocked" + n only: without these the tool
    // would open nothing there.
    for (int world = 1; world <= 3; ++world)
        store.SetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, world), 10000);
    log::Info("Developer tools: every world and level opened");
    Restart();
}

void ResetData::Register(Registry& r) {
    r.Register<ResetData>("ResetData")
        .op("Reset", &ResetData::Reset)
        .op("UnlockAll", &ResetData::UnlockAll);
}

}  // namespace kelp
