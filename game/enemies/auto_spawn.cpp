/*
 * Spawns random templates through a chain of one-shot routines. Play starts a SpawnEnemy routine,
 * which waits, spawns one copy and then starts its own successor while the limit and the game
 * state allow it. The chain ends for good once either check fails, and only another Play starts a
 * new one.
 */
#include "game/enemies/auto_spawn.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/flow/game_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void AutoSpawn::Start() {
    if (autoSpawn) Play();
    counter = 0;
}

void AutoSpawn::Play() {
    StartRoutine(SpawnEnemy(GameplayRandom(engine()).Range(TimeMin, TimeMax)));
}

Routine AutoSpawn::SpawnEnemy(float delay) {
    co_await WaitSeconds{delay};
    if (SpawnObjects.empty()) {
        log::Error("Level data error: spawner \"{}\" has nothing in SpawnObjects",
                   gameObject().name);
        co_return;
    }
    SoundManager::PlaySfx(engine(), spawnSound, spawnSoundVolume);
    // The pick indexes the list directly, so Range must leave out its upper end: three templates
    // give 0, 1 or 2.
    const int pick = GameplayRandom(engine()).Range(0, static_cast<int>(SpawnObjects.size()));
    engine().Spawn(SpawnObjects[static_cast<std::size_t>(pick)], transform().position());
    counter += 1;
    // A limit of 0 or less spawns exactly one.
    GameManager* gm = GameManager::Instance(engine());
    // With a limit of 7 the seventh copy makes counter 7 and the chain stops. Play doesn't reset
    // counter, so a later call spawns one more.
    if (maxItemsSpawned >= 1 && counter < maxItemsSpawned && gm &&
        gm->State == GameManager::GameState::Playing)
        StartRoutine(SpawnEnemy(GameplayRandom(engine()).Range(TimeMin, TimeMax)));
}

void AutoSpawn::Register(Registry& r) {
    r.Register<AutoSpawn>("AutoSpawn")
        .field("SpawnObjects", &AutoSpawn::SpawnObjects)
        .field("maxItemsSpawned", &AutoSpawn::maxItemsSpawned)
        .field("counter", &AutoSpawn::counter)
        .field("autoSpawn", &AutoSpawn::autoSpawn)
        .field("TimeMin", &AutoSpawn::TimeMin)
        .field("TimeMax", &AutoSpawn::TimeMax)
        .field("spawnSound", &AutoSpawn::spawnSound)
        .field("spawnSoundVolume", &AutoSpawn::spawnSoundVolume)
        .op("Play", &AutoSpawn::Play);
}

}  // namespace kelp
