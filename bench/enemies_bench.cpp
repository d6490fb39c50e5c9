// A World 1 level full of enemies running headless: World 1-4, the world's last and most
// crowded level (walkers, a shooter, snails, a gull, lava balls, a flame vent, a jellyfish,
// a stone thrower, spikes and the giant crab in its arena), read from its map as the game loads it,
// with its atlas and animations, and the hero walking back and forth; the same level crowded with
// 20 more walkers, shooters, snails and gulls; and the same level with every enemy, trap and their
// triggers taken out. Measured per simulated frame on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/input_frame.h"
#include "engine/core/log.h"
#include "engine/data/tiled_scene.h"
#include "engine/render/render_assets.h"
#include "engine/store/key_value_store.h"
#include "game/enemies/auto_spawn.h"
#include "game/enemies/bird_detect_player_helper.h"
#include "game/enemies/boss_1.h"
#include "game/enemies/boss_2.h"
#include "game/enemies/boss_3.h"
#include "game/enemies/boss_fight_stage.h"
#include "game/enemies/chasing_stone.h"
#include "game/enemies/close_gate_boss.h"
#include "game/enemies/detect_monster_falling.h"
#include "game/enemies/detect_player_and_send_message.h"
#include "game/enemies/enemy_ai.h"
#include "game/enemies/fire_ball_ai.h"
#include "game/enemies/fire_evil.h"
#include "game/enemies/fish_ai.h"
#include "game/enemies/flame_fire.h"
#include "game/enemies/give_damage_to_player.h"
#include "game/enemies/monster_fish.h"
#include "game/enemies/monster_fish_detect.h"
#include "game/enemies/monster_iv.h"
#include "game/enemies/monster_trigger_helper.h"
#include "game/flow/game_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/game_level_bindings.h"
#include "game/game_types.h"
#include "game/movement/player.h"

namespace {

using namespace kelp;

std::string Content() {
    return bench::ContentDir().empty() ? std::string(KELP_CONTENT_DIR) : bench::ContentDir();
}

/// Whether the object or one of its children is an enemy, a trap or one of their triggers.
bool IsHostile(const GameObject& o) {
    return o.GetComponentInChildren<EnemyAI>(true) || o.GetComponentInChildren<FlameFire>(true) ||
           o.GetComponentInChildren<FireEvil>(true) || o.GetComponentInChildren<FireBallAI>(true) ||
           o.GetComponentInChildren<ChasingStone>(true) || o.GetComponentInChildren<FishAI>(true) ||
           o.GetComponentInChildren<MonsterFish>(true) ||
           o.GetComponentInChildren<MonsterFishDetect>(true) ||
           o.GetComponentInChildren<MonsterIV>(true) ||
           o.GetComponentInChildren<DetectMonsterFalling>(true) ||
           o.GetComponentInChildren<AutoSpawn>(true) ||
           o.GetComponentInChildren<MonsterTriggerHelper>(true) ||
           o.GetComponentInChildren<DetectPlayerAndSendMessage>(true) ||
           o.GetComponentInChildren<BirdDetectPlayerHelper>(true) ||
           o.GetComponentInChildren<GiveDamageToPlayer>(true) ||
           o.GetComponentInChildren<BOSS_1>(true) || o.GetComponentInChildren<BOSS_2>(true) ||
           o.GetComponentInChildren<BOSS_3>(true) ||
           o.GetComponentInChildren<BossFightStage>(true) ||
           o.GetComponentInChildren<CloseGateBoss>(true);
}

const char* kLevel = "level-1-4";

struct Extra {
    const char* templ;
    float x, y;
};
// More of the common kinds: on the level's first stretch of ground (top at 4), on the ground
// after the first moving platform and on the one before the shaft (top at 6), gulls above.
const Extra kExtras[] = {
    {"crab", 6, 4},    {"snail", 8, 4},    {"urchin", 10, 4},  {"crab", 12, 4},  {"snail", 26, 4},
    {"urchin", 28, 4}, {"crab", 68, 6},    {"crab", 72, 6},    {"snail", 74, 6}, {"urchin", 78, 6},
    {"crab", 116, 6},  {"snail", 118, 6},  {"urchin", 128, 6}, {"crab", 127, 6}, {"gull", 8, 6},
    {"gull", 12, 6},   {"gull", 70, 8.5f}, {"gull", 74, 8.5f}, {"crab", 90, 6},  {"snail", 95, 6},
};

enum class Crowd { None, World, Crowded };

struct Level {
    explicit Level(Crowd crowd) {
        log::SetConsole(false);
        RegisterGameTypes();
        engine = std::make_unique<Engine>(Content());
        SeedRandom(*engine, 1);
        InstallRenderAssets(*engine, Content());
        InstallTiledScenes(*engine, GameLevelBindings());
        std::string error;
        if (!engine->scenes().Load(Content(), error) || !engine->LoadSceneNow(kLevel)) {
            ok = false;
            return;
        }
        std::vector<GameObject*> roots;
        for (GameObject* o : engine->AllObjects())
            if (!o->parent()) roots.push_back(o);
        if (crowd == Crowd::Crowded) {
            for (const Extra& e : kExtras)
                engine->Spawn(engine->templates().Get(e.templ), Vec3{e.x, e.y, 0});
        } else if (crowd == Crowd::None) {
            for (GameObject* o : roots)
                if (IsHostile(*o)) engine->Destroy(o);
        }
        engine->Frame();
        // A hero who cannot lose, in a level whose clock does not run out, so that every frame
        // measured is a frame of play.
        LevelManager::Instance(*engine)->currentTimer = 1000000;
        for (int i = 0; i < 130; ++i) engine->Frame();  // the start screen
        Player* hero = AsPlayer(GameManager::Instance(*engine)->Player.get());
        ok = hero && GameManager::Instance(*engine)->State == GameManager::GameState::Playing;
        if (hero) hero->GodMode = true;
        for (int i = 0; i < 240; ++i) Frame();
        for (GameObject* o : engine->AllObjects())
            if (IsHostile(*o)) ++hostile;
    }

    /// The hero walks right for two seconds, then left for two.
    void Frame() {
        InputFrame in;
        in.Press((frame++ / 120) % 2 == 0 ? Action::Right : Action::Left);
        engine->Frame(in);
    }

    std::unique_ptr<Engine> engine;
    bool ok = true;
    int frame = 0;
    int hostile = 0;
};

void RunLevel(benchmark::State& state, Crowd crowd) {
    Level level(crowd);
    if (!level.ok) {
        state.SkipWithError("the World 1 level did not load into play");
        return;
    }
    const int least = crowd == Crowd::Crowded ? 35 : crowd == Crowd::World ? 15 : 0;
    if (level.hostile < least) state.SkipWithError("the level holds fewer enemies than it should");
    if (crowd == Crowd::None && level.hostile != 0)
        state.SkipWithError("enemies were left in the empty level");
    for (auto _ : state) level.Frame();
    state.counters["hostile_objects"] = level.hostile;
}

void BM_LevelWithEnemies(benchmark::State& state) {
    RunLevel(state, Crowd::World);
}
void BM_CrowdedLevel(benchmark::State& state) {
    RunLevel(state, Crowd::Crowded);
}
void BM_LevelWithoutEnemies(benchmark::State& state) {
    RunLevel(state, Crowd::None);
}

}  // namespace

int main(int argc, char** argv) {
    // Taking turns, so that a slow spell of the machine does not land on one side only.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("BM_LevelWithEnemies", BM_LevelWithEnemies)->UseRealTime();
        benchmark::RegisterBenchmark("BM_CrowdedLevel", BM_CrowdedLevel)->UseRealTime();
        benchmark::RegisterBenchmark("BM_LevelWithoutEnemies", BM_LevelWithoutEnemies)
            ->UseRealTime();
    }
    using kelp::bench::Results;
    kelp::bench::Target(
        "world1_level_sim_fps",
        [](const Results& r) { return 1e9 / r.NsPerIteration("BM_LevelWithEnemies"); }, ">=", 2000);
    kelp::bench::Target(
        "world1_enemies_vs_empty",
        [](const Results& r) {
            return r.NsPerIteration("BM_LevelWithEnemies") /
                   r.NsPerIteration("BM_LevelWithoutEnemies");
        },
        "<=", 3);
    kelp::bench::Figure(
        "enemies_level_frame_us",
        [](const Results& r) { return r.NsPerIteration("BM_LevelWithEnemies") / 1e3; }, "us");
    kelp::bench::Figure(
        "crowded_level_sim_fps",
        [](const Results& r) { return 1e9 / r.NsPerIteration("BM_CrowdedLevel"); }, "fps");
    kelp::bench::Figure(
        "crowded_enemies_vs_empty",
        [](const Results& r) {
            return r.NsPerIteration("BM_CrowdedLevel") / r.NsPerIteration("BM_LevelWithoutEnemies");
        },
        "x");
    return kelp::bench::Main(argc, argv);
}
