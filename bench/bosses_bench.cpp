// The boss levels running headless as the game loads them: the hero (who cannot lose) is put
// past the arena's gate so that the fight is started by its trigger, and walks to and fro in
// the arena without attacking while the boss fights; against the same level with the boss, its
// stones, its stage and the arena's triggers taken out. Measured per simulated frame on one
// core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "engine/core/engine.h"
#include "engine/core/input_frame.h"
#include "engine/core/log.h"
#include "engine/core/scene_list.h"
#include "engine/data/tiled_scene.h"
#include "engine/render/render_assets.h"
#include "game/enemies/boss_1.h"
#include "game/enemies/boss_2.h"
#include "game/enemies/boss_3.h"
#include "game/enemies/boss_fight_stage.h"
#include "game/enemies/chasing_stone.h"
#include "game/enemies/close_gate_boss.h"
#include "game/enemies/detect_player_and_send_message.h"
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

/// The last level of each world.
const char* const kLevels[] = {"level-1-4", "level-2-4", "level-3-4"};

bool IsBossPart(const GameObject& o) {
    return o.GetComponentInChildren<BOSS_1>(true) || o.GetComponentInChildren<BOSS_2>(true) ||
           o.GetComponentInChildren<BOSS_3>(true) || o.GetComponentInChildren<ChasingStone>(true) ||
           o.GetComponentInChildren<BossFightStage>(true) ||
           o.GetComponentInChildren<CloseGateBoss>(true) ||
           (o.name == "Fight Trigger" && o.GetComponent<DetectPlayerAndSendMessage>());
}

bool Loadable(const std::string& name) {
    log::SetConsole(false);
    RegisterGameTypes();
    Engine engine(Content());
    std::string error;
    if (!engine.scenes().Load(Content(), error)) return false;
    const SceneInfo* scene = engine.scenes().Find(name);
    return scene && std::ifstream(Content() + "/" + scene->file).good();
}

struct Arena {
    Arena(const std::string& level, bool withBoss) {
        log::SetConsole(false);
        RegisterGameTypes();
        engine = std::make_unique<Engine>(Content());
        SeedRandom(*engine, 1);
        InstallRenderAssets(*engine, Content());
        InstallTiledScenes(*engine, GameLevelBindings());
        std::string error;
        if (!engine->scenes().Load(Content(), error) || !engine->LoadSceneNow(level)) {
            ok = false;
            return;
        }
        // Just before the gate's trigger: the first walk to the right takes the hero through it
        // and through the fight's.
        GameObject* gate = engine->Find("Gate Trigger");
        if (!gate) {
            ok = false;
            return;
        }
        inside = gate->transform().position().x - 0.5f;
        floor = gate->transform().position().y;
        if (!withBoss) {
            std::vector<GameObject*> roots;
            for (GameObject* o : engine->AllObjects())
                if (!o->parent()) roots.push_back(o);
            for (GameObject* o : roots)
                if (IsBossPart(*o)) engine->Destroy(o);
        }
        engine->Frame();
        LevelManager::Instance(*engine)->currentTimer = 1000000;
        for (int i = 0; i < 130; ++i) engine->Frame();  // the start screen
        hero = AsPlayer(GameManager::Instance(*engine)->Player.get());
        ok = hero && GameManager::Instance(*engine)->State == GameManager::GameState::Playing;
        if (!ok) return;
        hero->GodMode = true;
        hero->transform().SetPosition({inside, floor + 0.5f, 0});
        for (int i = 0; i < 240; ++i) Frame();
        if (withBoss) {
            started = false;
            for (BOSS_1* b : engine->FindObjectsOfType<BOSS_1>()) started = started || b->moving;
            for (CloseGateBoss* g : engine->FindObjectsOfType<CloseGateBoss>())
                started = started || g->close;
        }
    }

    /// To and fro in the arena: a second each way, never attacking.
    void Frame() {
        InputFrame in;
        in.Press((frame++ / 60) % 2 == 0 ? Action::Right : Action::Left);
        engine->Frame(in);
        // Knocked about by the boss, the hero is kept in the arena.
        Vec3 p = hero->transform().position();
        if (p.x < inside - 1 || p.y < floor - 2)
            hero->transform().SetPosition({inside, floor + 0.5f, 0});
    }

    std::unique_ptr<Engine> engine;
    Player* hero = nullptr;
    bool ok = true;
    bool started = true;
    float inside = 0, floor = 0;
    int frame = 0;
};

void RunArena(benchmark::State& state, const std::string& level, bool withBoss) {
    Arena arena(level, withBoss);
    if (!arena.ok) {
        state.SkipWithError("the boss level did not load into play");
        return;
    }
    if (!arena.started) state.SkipWithError("the fight was not started by its trigger");
    for (auto _ : state) arena.Frame();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> levels;
    for (const char* l : kLevels)
        if (Loadable(l)) levels.push_back(l);
    for (int round = 0; round < 5; ++round)
        for (const std::string& l : levels) {
            benchmark::RegisterBenchmark(("BM_Fight/" + l).c_str(), [l](benchmark::State& s) {
                RunArena(s, l, true);
            })->UseRealTime();
            benchmark::RegisterBenchmark(("BM_EmptyArena/" + l).c_str(), [l](benchmark::State& s) {
                RunArena(s, l, false);
            })->UseRealTime();
        }
    using kelp::bench::Results;
    kelp::bench::Target(
        "boss_level_sim_fps",
        [levels](const Results& r) {
            double slowest = 1e300;
            for (const std::string& l : levels)
                slowest = std::min(slowest, 1e9 / r.NsPerIteration("BM_Fight/" + l));
            return slowest;
        },
        ">=", 2000);
    kelp::bench::Target(
        "boss_fight_vs_empty",
        [levels](const Results& r) {
            double largest = 0;
            for (const std::string& l : levels)
                largest = std::max(largest, r.NsPerIteration("BM_Fight/" + l) /
                                                r.NsPerIteration("BM_EmptyArena/" + l));
            return largest;
        },
        "<=", 3);
    for (const std::string& l : levels)
        kelp::bench::Figure(
            "boss_fight_frame_us_" + l.substr(6),
            [l](const Results& r) { return r.NsPerIteration("BM_Fight/" + l) / 1e3; }, "us");
    return kelp::bench::Main(argc, argv);
}
