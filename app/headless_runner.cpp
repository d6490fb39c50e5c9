/*
 * Takes a run from its options to its JSON report. PrepareRun settles replay, scene, length and
 * seed without needing an engine; StartGame then fills an engine in a fixed order and loads the
 * scene; BuildReport reads the finished state back out. RunHeadless chains the three around a
 * plain frame loop with no real-time pacing. Failures travel through an error string, and the run
 * stops at the first one.
 */
#include "app/headless_runner.h"

#include "app/ad_setup.h"

#include <cstdio>

#include "app/ui_report.h"
#include "engine/audio/audio_source.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/tiled_scene.h"
#include "engine/render/render_assets.h"
#include "engine/store/key_value_store.h"
#include "game/accounts/auth_manager.h"
#include "game/enemies/boss_status.h"
#include "game/flow/game_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/global_value.h"
#include "game/flow/level_manager.h"
#include "game/flow/sound_manager.h"
#include "game/game_level_bindings.h"
#include "game/game_types.h"
#include "game/movement/player.h"

namespace kelp {

using json = nlohmann::json;

bool PrepareRun(const HeadlessOptions& options, long defaultFrames, RunSetup& out,
                std::string& error) {
    uint64_t replayFrames = 0;
    if (!options.inputFile.empty()) {
        out.input = ReplayReader::Open(options.inputFile, error);
        if (!out.input) return false;
        // Read through the frames the run will play (no further), so that a bad line stops it
        // before it starts and the replay's length is known; then play from the first.
        auto n = out.input->Skip(
            options.frames >= 0 ? static_cast<uint64_t>(options.frames) : ReplayLimits::kFrames + 1,
            error);
        if (!n || !out.input->Rewind(error)) return false;
        // The number of frames really read, which can be smaller than the number asked for.
        replayFrames = *n;
    }
    // The option wins over the replay's scene; with neither, the name stays empty and is refused
    // below.
    out.scene = !options.scene.empty() ? options.scene : out.input ? out.input->scene() : "";
    if (out.scene.empty()) {
        error = "no scene given (--scene NAME, or a replay that names one)";
        return false;
    }
    // Zero is a real request (load the scene, step nothing), hence the test for negative values.
    // Without a count, a replay of 240 frames gives 240, and no replay gives the caller's default.
    out.frames = options.frames >= 0 ? options.frames
                 : out.input         ? static_cast<long>(replayFrames)
                                     : defaultFrames;
    out.seed = options.seed.value_or(out.input ? out.input->seed() : 1);
    return true;
}

namespace {

// A level scene "level-W-L" is world W, level L: what the level menu would record before
// loading it, with world 1 open as the menu opens it.
void RecordLevelChoice(Engine& engine, const std::string& scene) {
    int world = 0, level = 0;
    char tail = 0;
    // The extra %c catches trailing text: "level-2-3" converts two values and passes, "level-2-3b"
    // converts three and "level-2" one, so both are ignored. Numbers below 1 are refused too.
    if (std::sscanf(scene.c_str(), "level-%d-%d%c", &world, &level, &tail) != 2 || world < 1 ||
        level < 1)
        return;
    GlobalValue& values = GlobalValue::Of(engine);
    values.worldPlaying = world;
    values.levelPlaying = level;
    KeyValueStore& store = LocalStore(engine);
    std::string key = GlobalValue::Key(GlobalValue::WorldUnlocked, 1);
    // Written only when absent, so a value already in the player's store is kept.
    if (!store.HasKey(key)) store.SetInt(key, 1);
}

}  // namespace

// The order matters: the store and services must be in the engine before the ads and the level
// choice use them, and everything must be in place before the scene loads. The returned pointer is
// null on failure, with the reason in the error.
RenderSystem* StartGame(Engine& engine, GameEnvironment environment, const HeadlessOptions& options,
                        const RunSetup& setup, std::string& error) {
    if (!environment.OpenStore(error)) return nullptr;
    // Has to be read before InstallInto, which moves the services out and would leave this pointer
    // null in both cases.
    const bool adsGiven = environment.services.ads != nullptr;
    // InstallInto moves the store and the services; the rest of the environment stays.
    environment.InstallInto(engine);
    if (!InstallAds(engine, environment, options.contentDir, adsGiven, error)) return nullptr;
    if (environment.clockStart) InstallFrameClock(engine, *environment.clockStart);
    // Seeded before the scene loads, so random draws made while loading repeat as well.
    SeedRandom(engine, setup.seed);
    RecordLevelChoice(engine, setup.scene);
    RegisterGameTypes();
    RenderSystem* render = InstallRenderAssets(engine, options.contentDir);
    InstallTiledScenes(engine, GameLevelBindings());
    if (!engine.scenes().Load(options.contentDir, error)) return nullptr;
    // The art showcase, after the game's own scenes so that their build indices stay.
    if (!engine.scenes().Find("render-showcase"))
        engine.scenes().Add("render-showcase", "render/showcase.json");
    if (!engine.LoadSceneNow(setup.scene)) {
        error = "cannot load scene \"" + setup.scene + "\" (see the log above)";
        return nullptr;
    }
    return render;
}

json BuildReport(Engine& engine, long frames) {
    json report;
    report["scene"] = engine.currentScene().name;
    report["frames"] = frames;
    GameManager* gm = GameManager::Instance(engine);
    report["state"] = gm ? GameManager::StateName(gm->State) : "none";
    KeyValueStore& store = LocalStore(engine);
    // Without a game manager, as in a scene that has none, the counters come from the store, with
    // 10 lives, no coins, no points and 10 bullets as fallbacks.
    report["lives"] = gm ? gm->SavedLives() : store.GetInt(GlobalValue::Lives, 10);
    report["coins"] = gm ? gm->SavedCoins() : store.GetInt(GlobalValue::Coins, 0);
    report["points"] = gm ? gm->SavedPoints() : store.GetInt(GlobalValue::Points, 0);
    report["bullets"] = gm ? gm->SavedBullets() : store.GetInt(GlobalValue::Bullets, 10);
    report["store"] = StoreReport(store);
    if (LevelManager* level = LevelManager::Instance(engine))
        report["timer"] = level->currentTimer;
    else
        report["timer"] = nullptr;
    // The manager's own player is preferred; the search through the engine is used when there is
    // no manager or it has no player set.
    Player* player =
        gm && gm->Player ? AsPlayer(gm->Player.get()) : engine.FindObjectOfType<Player>();
    if (player) {
        Vec3 p = player->transform().position();
        report["player"] = {{"x", p.x}, {"y", p.y}, {"health", player->Health}};
    } else {
        report["player"] = nullptr;
    }
    report["ads"] = AdsReport(engine);
    SoundManager* sound = SoundManager::Instance(engine);
    if (sound && sound->musicAudio && sound->musicAudio->clip)
        report["music"] = sound->musicAudio->clip->name;
    else
        report["music"] = nullptr;
    json bosses = json::array();
    for (const BossStatus& b : BossesOf(engine))
        bosses.push_back({{"name", b.name}, {"health", b.health}, {"isDead", b.isDead}});
    report["bosses"] = std::move(bosses);
    if (AuthManager* account = AuthManager::Instance(engine))
        report["account"] = account->Report();
    else
        report["account"] = nullptr;
    report["ui"] = UiReport(engine);
    // Taken after the other sections, so anything logged while they were built is counted and
    // listed too.
    auto counts = log::CapturedCounts();
    report["log"] = {{"info", counts[0]}, {"warning", counts[1]}, {"error", counts[2]}};
    json lines = json::array();
    for (const auto& l : log::Captured())
        lines.push_back(std::string(log::LevelName(l.level)) + ": " + l.text);
    report["lines"] = std::move(lines);
    return report;
}

// The engine lives on this function's stack, so the callback must not keep the references it is
// given past the return.
HeadlessResult RunHeadless(
    const HeadlessOptions& options, GameEnvironment environment,
    const std::function<void(Engine&, RenderSystem&, long frame)>& afterFrame) {
    HeadlessResult result;
    RunSetup setup;
    if (!PrepareRun(options, 600, setup, result.error)) return result;
    Engine engine(options.contentDir);
    RenderSystem* render = StartGame(engine, std::move(environment), options, setup, result.error);
    if (!render) return result;
    if (afterFrame) afterFrame(engine, *render, 0);
    InputFrame input;
    for (long i = 0; i < setup.frames; ++i) {
        // Once a replay runs out with no error, the remaining frames are stepped without input: a
        // 240-frame replay in a 300-frame run leaves 60 such frames.
        if (setup.input && setup.input->Next(input, result.error))
            engine.Frame(input);
        else if (!result.error.empty())
            return result;  // the file changed under the run
        else
            engine.Frame();
        if (afterFrame) afterFrame(engine, *render, i + 1);
    }
    result.report = BuildReport(engine, setup.frames);
    LocalStore(engine).Flush();
    // Set last, so each early return above hands back a result that is not ok, with the error and
    // no report.
    result.ok = true;
    return result;
}

}  // namespace kelp
