/*
 * Drives the game in the two ways that produce pictures. The headless path checks its screenshot
 * requests first, then hands RunHeadless a callback that renders the wanted frames offscreen. The
 * windowed path opens a window, starts the game and loops: poll events, step as many fixed frames
 * as real time calls for, sync the window with the settings, draw, then wait if nothing else paced
 * the loop. In both, the render system collects the engine's state into a FramePlan, and the
 * window or the offscreen renderer draws from that plan. A recording is written and the store
 * flushed once the loop has ended.
 */
#include "app/game_session.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/audio/audio_loader.h"
#include "engine/audio/audio_output.h"
#include "engine/audio/mixer_output.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/replay.h"
#include "engine/render/camera.h"
#include "engine/render/offscreen.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_system.h"
#include "engine/render/screen_math.h"
#include "engine/render/sdl_input.h"
#include "engine/render/window.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_toast.h"
#include "game/flow/game_settings.h"

namespace kelp {

using json = nlohmann::json;

namespace {

// Names a picture by local time to the second, then counts up from 2 while the name is taken: a
// second picture within the same second gets "-2" before ".png". The stamp, such as
// 20300102-030405, takes 15 characters and a terminator, well inside the buffer.
std::string ScreenshotName(const std::string& dir) {
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::string base = dir + "/screenshot-" + stamp;
    std::string path = base + ".png";
    for (int i = 2; std::filesystem::exists(path); ++i)
        path = base + "-" + std::to_string(i) + ".png";
    return path;
}

}  // namespace

HeadlessResult RunHeadlessWithScreenshots(const HeadlessOptions& options,
                                          GameEnvironment environment,
                                          const std::vector<ScreenshotRequest>& shots) {
    HeadlessResult result;
    RunSetup setup;
    // RunHeadless prepares the same options again later; this earlier pass is there to learn the
    // frame count, so that requests can be checked before anything runs.
    if (!PrepareRun(options, 600, setup, result.error)) return result;
    for (const auto& s : shots) {
        // Both ends are valid: a run of 600 frames accepts 0 to 600, because frame 0 is the loaded
        // scene and the callback's last number is 600.
        if (s.frame < 0 || s.frame > setup.frames) {
            result.error = "--at-frame " + std::to_string(s.frame) +
                           " lies outside the run (0 to " + std::to_string(setup.frames) +
                           " frames)";
            return result;
        }
        std::filesystem::path dir = std::filesystem::path(s.file).parent_path();
        std::error_code ec;
        // A bare file name has an empty parent and passes, meaning the current folder. The
        // error_code form reports a failed lookup as "not a folder" instead of throwing.
        if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
            result.error = "cannot write the screenshot " + s.file + ": no folder " + dir.string();
            return result;
        }
    }
    std::unique_ptr<OffscreenRenderer> out = OffscreenRenderer::Create(result.error);
    if (!out) return result;

    json taken = json::array();
    FramePlan plan;
    // Replaces the whole result, including the error string used so far. The callback captures
    // locals by reference, which holds because RunHeadless calls it before returning.
    result = RunHeadless(options, std::move(environment),
                         [&](Engine& engine, RenderSystem& render, long frame) {
                             // Several requests for one frame share a single render; each still
                             // writes its own file.
                             bool rendered = false;
                             for (const auto& s : shots) {
                                 if (s.frame != frame) continue;
                                 if (!rendered) {
                                     render.Collect(engine, plan);
                                     out->Render(plan, render.atlas());
                                     rendered = true;
                                 }
                                 std::string e;
                                 bool ok = out->SavePng(s.file, e);
                                 if (!ok) log::Error("Screenshot: {}", e);
                                 taken.push_back({{"file", s.file}, {"frame", frame}, {"ok", ok}});
                             }
                         });
    // A picture that fails to save does not fail the run: its entry says "ok" false and the error
    // is logged.
    if (result.ok) result.report["screenshots"] = std::move(taken);
    return result;
}

WindowedOutcome RunWindowed(const WindowedOptions& options, GameEnvironment& environment,
                            std::string& error) {
    RunSetup setup;
    if (!PrepareRun(options.run, -1, setup, error)) return WindowedOutcome::Failed;
    // PrepareRun fills in a replay's length when no count was given; this overrides it, so play
    // continues in the window after the replay's last frame.
    if (options.run.frames < 0) setup.frames = -1;  // play until the window closes

    WindowOptions wo;
    wo.fullscreen = options.fullscreen || environment.settings.fullscreen;
    wo.scale = options.scale;
    wo.width = options.width;
    wo.height = options.height;
    wo.scaling = options.scaling.value_or(environment.settings.scaling);
    std::unique_ptr<GameWindow> window = GameWindow::Open(wo, error);
    if (!window) return WindowedOutcome::NoDisplay;

    Engine engine(options.run.contentDir);
    // Sound comes on with the window; clips are synthesised from their files as they load.
    UseMixerOutput(engine, options.mute || environment.settings.mute);
    // Restores silent audio on each way out of the function, early returns included. It is
    // declared after the engine, so it is destroyed first, while the engine is still alive.
    struct BackToSilence {
        Engine& engine;
        ~BackToSilence() { SetAudio(engine, std::make_unique<SilentAudio>()); }
    } silenceAtExit{engine};
    InstallAudioLoader(engine, options.run.contentDir);
    RenderSystem* render = StartGame(engine, std::move(environment), options.run, setup, error);
    if (!render) return WindowedOutcome::Failed;
    // StartGame has moved the environment away, so from here on the settings are read through the
    // engine. As a reference it also shows changes made during play.
    GameSettings& settings = GameSettings::Of(engine);

    Replay recording;
    recording.seed = setup.seed;
    recording.scene = setup.scene;
    InputCollector input;
    FramePacer pacer(engine.time().frameLength);
    FramePlan plan;
    std::unique_ptr<OffscreenRenderer> shots;
    bool pausedByFocus = false;
    // The last value on which window and settings agreed. Comparing each side with it tells which
    // of the two changed.
    bool fullscreenSetting = window->fullscreen();
    settings.fullscreen = fullscreenSetting;
    long framesRun = 0;
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    // Fills the plan with the loaded scene, so the first draw has a picture even if no frame is
    // due yet.
    render->Collect(engine, plan);

    for (bool quit = false; !quit;) {
        auto tickStart = Clock::now();
        input.SetBindings(settings.bindings);  // the options panel may have rebound a key
        // Text input runs while a field has the keyboard, beside that field.
        UIInputField* field = FocusedField(engine);
        if (field) {
            ScreenRect r = ScreenRectOf(field->gameObject());
            window->SetTextInput(
                true, {static_cast<int>(r.x), static_cast<int>(Camera::kScreenHeight - r.y - r.h),
                       static_cast<int>(r.w), static_cast<int>(r.h)});
        } else {
            window->SetTextInput(false, {});
        }
        input.SetTextInput(field != nullptr);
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
            // If something else set the time scale while the window was in the background, that
            // value is kept.
            if (engine.time().timeScale == 0) engine.time().timeScale = 1;
            pausedByFocus = false;
        }
        auto now = Clock::now();
        // Turns elapsed real time into whole simulation frames. The result can be 0, for instance
        // when the display refreshes faster than the simulation steps.
        int due = pacer.Advance(std::chrono::duration<double>(now - last).count());
        last = now;
        for (int i = 0; i < due && !quit; ++i) {
            InputFrame frame = input.Take();
            // False with an empty error means the replay has ended, and play goes on; false with a
            // message stops the run.
            if (setup.input && !setup.input->Next(frame, error) && !error.empty())
                return WindowedOutcome::Failed;  // the file changed under the run
            // Recorded after the replay had its turn, so the recording holds the input the engine
            // really gets.
            if (!options.recordFile.empty()) recording.frames.push_back(frame);
            engine.Frame(frame);
            ++framesRun;
            // Also ends the inner loop, so a batch cannot overshoot: with 100 frames wanted, 99
            // run and 3 due, one more runs. The rest of the pass still draws that last frame.
            if (setup.frames >= 0 && framesRun >= setup.frames) quit = true;
        }
        // Fullscreen follows the options panel; F11 changes the setting in turn.
        if (settings.fullscreen != fullscreenSetting) {
            fullscreenSetting = settings.fullscreen;
            if (window->fullscreen() != fullscreenSetting) window->ToggleFullscreen();
        } else if (window->fullscreen() != fullscreenSetting) {
            fullscreenSetting = settings.fullscreen = window->fullscreen();
            GameSettings::Save(engine);
        }
        // The scaling follows the setting, unless the command line chose one.
        if (!options.scaling) window->SetScaling(settings.scaling);
        if (due > 0) render->Collect(engine, plan);
        // A frame is drawn when there is a new one to show (or the window lost its picture).
        const bool draw = (due > 0 || window->needsRedraw()) && !window->minimized();
        if (draw) window->Present(plan, render->atlas());
        if (ev.screenshot) {
            std::string e;
            // Created at the first request and kept for later ones. It renders the current plan,
            // so the file shows the same state as the window.
            if (!shots) shots = OffscreenRenderer::Create(e);
            std::string path = ScreenshotName(options.dataDir);
            if (shots) {
                shots->Render(plan, render->atlas());
                if (shots->SavePng(path, e)) {
                    log::Info("Screenshot saved to {}", path);
                    UIToast::Post(engine, "Screenshot saved");
                }
            }
            if (!e.empty()) log::Error("Screenshot: {}", e);
        }
        // Without vsync (or with nothing drawn) the loop would spin: wait out the refresh.
        if (!draw || !window->vsync()) {
            // The floor of 30 avoids dividing by zero when the rate is unknown and caps the wait
            // at 1/30 s. At 60 Hz, a pass that took 5 ms sleeps about 11.7 ms.
            auto period = std::chrono::duration<double>(1.0 / std::max(30, window->refreshRate()));
            auto spent = Clock::now() - tickStart;
            if (spent < period) std::this_thread::sleep_for(period - spent);
        }
    }

    if (!options.recordFile.empty()) {
        std::optional<std::string> text = FormatReplay(recording, error);
        if (!text) {
            // FormatReplay leaves its reason in the error string, which is wrapped here with the
            // file's name.
            error = "cannot record " + options.recordFile + ": " + error;
            return WindowedOutcome::Failed;
        }
        std::ofstream f(options.recordFile);
        if (!(f << *text)) {
            error = "cannot write the recording " + options.recordFile;
            return WindowedOutcome::Failed;
        }
        log::Info("Recorded {} frames to {}", recording.frames.size(), options.recordFile);
    }
    LocalStore(engine).Flush();
    return WindowedOutcome::Done;
}

}  // namespace kelp
