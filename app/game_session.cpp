#include "app/game_session.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/replay.h"
#include "engine/render/offscreen.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_system.h"
#include "engine/render/screen_math.h"
#include "engine/render/sdl_input.h"
#include "engine/render/window.h"
#include "engine/store/key_value_store.h"
#include "game/flow/game_manager.h"
#include "game/flow/global_value.h"
#include "game/flow/level_manager.h"
#include "game/game_types.h"
#include "game/movement/player.h"
#include "platform/random.h"

namespace kelp {

using json = nlohmann::json;

namespace {

// What a run starts from: the replay (if any), the scene, the frame count, the seed.
struct RunSetup {
    Replay replay;
    std::string scene;
    long frames = 0;
    uint64_t seed = 1;
};

bool Prepare(const HeadlessOptions& options, long defaultFrames, RunSetup& out, std::string& error) {
    if (!options.inputFile.empty()) {
        auto r = LoadReplay(options.inputFile, error);
        if (!r) return false;
        out.replay = std::move(*r);
    }
    out.scene = !options.scene.empty() ? options.scene : out.replay.scene;
    if (out.scene.empty()) {
        error = "no scene given (--scene NAME, or a replay that names one)";
        return false;
    }
    out.frames = options.frames >= 0 ? options.frames
                 : !options.inputFile.empty() ? static_cast<long>(out.replay.frames.size())
                                              : defaultFrames;
    out.seed = options.seed.value_or(options.inputFile.empty() ? 1 : out.replay.seed);
    return true;
}

bool LoadScene(Engine& engine, const HeadlessOptions& options, const std::string& scene,
               std::string& error) {
    if (!engine.scenes().Load(options.contentDir, error)) return false;
    // The art showcase, after the game's own scenes so that their build indices stay.
    if (!engine.scenes().Find("render-showcase")) engine.scenes().Add("render-showcase", "render/showcase.json");
    if (!engine.LoadSceneNow(scene)) {
        error = "cannot load scene \"" + scene + "\" (see the log above)";
        return false;
    }
    return true;
}

// The same report as a plain headless run gives.
json Report(Engine& engine, long frames) {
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
        report["player"] = {{"x", p.x}, {"y", p.y}};
    } else {
        report["player"] = nullptr;
    }
    auto counts = log::CapturedCounts();
    report["log"] = {{"info", counts[0]}, {"warning", counts[1]}, {"error", counts[2]}};
    json lines = json::array();
    for (const auto& l : log::Captured())
        lines.push_back(std::string(log::LevelName(l.level)) + ": " + l.text);
    report["lines"] = std::move(lines);
    return report;
}

std::string ScreenshotName(const std::string& dir) {
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::string base = dir + "/screenshot-" + stamp;
    std::string path = base + ".png";
    for (int i = 2; std::filesystem::exists(path); ++i) path = base + "-" + std::to_string(i) + ".png";
    return path;
}

}  // namespace

HeadlessResult RunHeadlessWithScreenshots(const HeadlessOptions& options,
                                          const std::vector<ScreenshotRequest>& shots) {
    HeadlessResult result;
    RunSetup setup;
    if (!Prepare(options, 600, setup, result.error)) return result;
    for (const auto& s : shots) {
        if (s.frame < 0 || s.frame > setup.frames) {
            result.error = "--at-frame " + std::to_string(s.frame) + " lies outside the run (0 to " +
                           std::to_string(setup.frames) + " frames)";
            return result;
        }
        std::filesystem::path dir = std::filesystem::path(s.file).parent_path();
        std::error_code ec;
        if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
            result.error = "cannot write the screenshot " + s.file + ": no folder " + dir.string();
            return result;
        }
    }
    std::string err;
    std::unique_ptr<OffscreenRenderer> out = OffscreenRenderer::Create(err);
    if (!out) {
        result.error = err;
        return result;
    }
    SeedRandom(setup.seed);
    RegisterGameTypes();
    Engine engine(options.contentDir);
    RenderSystem* render = InstallRenderAssets(engine, options.contentDir);
    if (!LoadScene(engine, options, setup.scene, result.error)) return result;

    json taken = json::array();
    FramePlan plan;
    auto shoot = [&](long frame) {
        bool rendered = false;
        for (const auto& s : shots) {
            if (s.frame != frame) continue;
            if (!rendered) {
                render->Collect(engine, plan);
                out->Render(plan, render->atlas());
                rendered = true;
            }
            std::string e;
            bool ok = out->SavePng(s.file, e);
            if (!ok) log::Error("Screenshot: {}", e);
            taken.push_back({{"file", s.file}, {"frame", frame}, {"ok", ok}});
        }
    };
    shoot(0);
    for (long i = 0; i < setup.frames; ++i) {
        if (static_cast<std::size_t>(i) < setup.replay.frames.size()) engine.Frame(setup.replay.frames[i]);
        else engine.Frame();
        shoot(i + 1);
    }
    result.report = Report(engine, setup.frames);
    result.report["screenshots"] = std::move(taken);
    result.ok = true;
    return result;
}

WindowedOutcome RunWindowed(const WindowedOptions& options, std::string& error) {
    RunSetup setup;
    if (!Prepare(options.run, -1, setup, error)) return WindowedOutcome::Failed;
    if (options.run.frames < 0) setup.frames = -1;  // play until the window closes

    WindowOptions wo;
    wo.fullscreen = options.fullscreen;
    wo.scale = options.scale;
    std::unique_ptr<GameWindow> window = GameWindow::Open(wo, error);
    if (!window) return WindowedOutcome::NoDisplay;

    SeedRandom(setup.seed);
    RegisterGameTypes();
    Engine engine(options.run.contentDir);
    RenderSystem* render = InstallRenderAssets(engine, options.run.contentDir);
    if (!LoadScene(engine, options.run, setup.scene, error)) return WindowedOutcome::Failed;

    Replay recording;
    recording.seed = setup.seed;
    recording.scene = setup.scene;
    InputCollector input;
    FramePacer pacer(engine.time().frameLength);
    FramePlan plan;
    std::unique_ptr<OffscreenRenderer> shots;
    bool pausedByFocus = false;
    long framesRun = 0;
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    render->Collect(engine, plan);

    for (bool quit = false; !quit;) {
        auto tickStart = Clock::now();
        WindowEvents ev = window->Poll(input);
        if (ev.quit) break;
        if (ev.focusLost) {
            input.ReleaseAll();
            // Only a running game is paused, and only that pause is undone: a pause the game
            // made itself stays.
            if (engine.time().timeScale == 1) {
                engine.time().timeScale = 0;
                pausedByFocus = true;
            }
        }
        if (ev.focusGained && pausedByFocus) {
            if (engine.time().timeScale == 0) engine.time().timeScale = 1;
            pausedByFocus = false;
        }
        auto now = Clock::now();
        int due = pacer.Advance(std::chrono::duration<double>(now - last).count());
        last = now;
        for (int i = 0; i < due && !quit; ++i) {
            InputFrame frame = input.Take();
            if (static_cast<std::size_t>(framesRun) < setup.replay.frames.size())
                frame = setup.replay.frames[static_cast<std::size_t>(framesRun)];
            if (!options.recordFile.empty()) recording.frames.push_back(frame);
            engine.Frame(frame);
            ++framesRun;
            if (setup.frames >= 0 && framesRun >= setup.frames) quit = true;
        }
        if (due > 0) render->Collect(engine, plan);
        window->Present(plan, render->atlas());
        if (ev.screenshot) {
            std::string e;
            if (!shots) shots = OffscreenRenderer::Create(e);
            std::string path = ScreenshotName(options.dataDir);
            if (shots) {
                shots->Render(plan, render->atlas());
                if (shots->SavePng(path, e)) log::Info("Screenshot saved to {}", path);
            }
            if (!e.empty()) log::Error("Screenshot: {}", e);
        }
        // Without vsync (or while minimised) the loop would spin: wait out the refresh.
        if (!window->vsync() || window->minimized()) {
            auto period = std::chrono::duration<double>(1.0 / std::max(30, window->refreshRate()));
            auto spent = Clock::now() - tickStart;
            if (spent < period) std::this_thread::sleep_for(period - spent);
        }
    }

    if (!options.recordFile.empty()) {
        std::ofstream f(options.recordFile);
        if (!(f << FormatReplay(recording))) {
            error = "cannot write the recording " + options.recordFile;
            return WindowedOutcome::Failed;
        }
        log::Info("Recorded {} frames to {}", recording.frames.size(), options.recordFile);
    }
    return WindowedOutcome::Done;
}

}  // namespace kelp
