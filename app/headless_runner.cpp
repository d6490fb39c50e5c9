#include "app/headless_runner.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/replay.h"
#include "engine/store/key_value_store.h"
#include "game/flow/game_manager.h"
#include "game/flow/global_value.h"
#include "game/flow/level_manager.h"
#include "game/game_types.h"
#include "game/movement/player.h"
#include "platform/random.h"

namespace kelp {

using json = nlohmann::json;

HeadlessResult RunHeadless(const HeadlessOptions& options) {
    HeadlessResult result;
    Replay replay;
    if (!options.inputFile.empty()) {
        std::string err;
        auto r = LoadReplay(options.inputFile, err);
        if (!r) {
            result.error = err;
            return result;
        }
        replay = std::move(*r);
    }
    std::string scene = !options.scene.empty() ? options.scene : replay.scene;
    if (scene.empty()) {
        result.error = "no scene given (--scene NAME, or a replay that names one)";
        return result;
    }
    long frames = options.frames >= 0 ? options.frames
                  : !options.inputFile.empty() ? static_cast<long>(replay.frames.size())
                                               : 600;
    SeedRandom(options.seed.value_or(options.inputFile.empty() ? 1 : replay.seed));

    RegisterGameTypes();
    Engine engine(options.contentDir);
    std::string err;
    if (!engine.scenes().Load(options.contentDir, err)) {
        result.error = err;
        return result;
    }
    if (!engine.LoadSceneNow(scene)) {
        result.error = "cannot load scene \"" + scene + "\" (see the log above)";
        return result;
    }
    for (long i = 0; i < frames; ++i) {
        if (static_cast<std::size_t>(i) < replay.frames.size()) engine.Frame(replay.frames[i]);
        else engine.Frame();
    }

    json report;
    report["scene"] = engine.currentScene().name;
    report["frames"] = frames;
    GameManager* gm = GameManager::Instance;
    report["state"] = gm ? GameManager::StateName(gm->State) : "none";
    KeyValueStore& store = LocalStore();
    report["lives"] = gm ? gm->SavedLives() : store.GetInt(GlobalValue::Lives, 10);
    report["coins"] = gm ? gm->SavedCoins() : store.GetInt(GlobalValue::Coins, 0);
    report["points"] = gm ? gm->SavedPoints() : store.GetInt(GlobalValue::Points, 0);
    report["bullets"] = gm ? gm->SavedBullets() : store.GetInt(GlobalValue::Bullets, 10);
    if (LevelManager::Instance) report["timer"] = LevelManager::Instance->currentTimer;
    else report["timer"] = nullptr;
    Player* player = gm && gm->Player ? gm->Player.get() : engine.FindObjectOfType<Player>();
    if (player) {
        Vec3 p = player->transform().position();
        report["player"] = {{"x", p.x}, {"y", p.y}, {"health", player->Health}};
    } else {
        report["player"] = nullptr;
    }
    auto counts = log::CapturedCounts();
    report["log"] = {{"info", counts[0]}, {"warning", counts[1]}, {"error", counts[2]}};
    json lines = json::array();
    for (const auto& l : log::Captured())
        lines.push_back(std::string(log::LevelName(l.level)) + ": " + l.text);
    report["lines"] = std::move(lines);
    result.report = std::move(report);
    result.ok = true;
    return result;
}

}  // namespace kelp
