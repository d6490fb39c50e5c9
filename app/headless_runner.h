#pragma once
// Runs a scene without a window for a number of simulation frames and reports what happened:
// the state of play, the stored counters, the timer, the player's position and the log. The
// set-up and the report are shared with the window and the screenshot runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/game_environment.h"
#include "engine/core/replay.h"

namespace kelp {

class Engine;
class RenderSystem;

struct HeadlessOptions {
    std::string contentDir;
    std::string scene;  // empty: the replay's scene
    long frames = -1;   // -1: the replay's length, else 600
    std::optional<uint64_t> seed;
    std::string inputFile;  // a replay
};

struct HeadlessResult {
    bool ok = false;
    std::string error;  // why the run could not start
    nlohmann::json report;
};

/// What a run starts from: the replay (if any), the scene, the frame count, the seed.
struct RunSetup {
    std::shared_ptr<ReplayReader> input;  // the replay's frames from the first; null: none
    std::string scene;
    long frames = 0;
    uint64_t seed = 1;
};

/// Reads the replay and settles scene, length and seed. `defaultFrames` when neither the
/// options nor a replay give a length.
bool PrepareRun(const HeadlessOptions& options, long defaultFrames, RunSetup& out,
                std::string& error);

/// Installs the environment (store, settings, services), registers the game's types, installs
/// the render assets (atlas, animations, fonts: no window needed), seeds the random streams and
/// loads the scene. Returns the render system.
RenderSystem* StartGame(Engine& engine, GameEnvironment environment, const HeadlessOptions& options,
                        const RunSetup& setup, std::string& error);

/// The report of a run after `frames` frames.
nlohmann::json BuildReport(Engine& engine, long frames);

/// Runs a game of its own on the environment's store, settings and services (the store is
/// flushed at the end). `afterFrame`, when given, is called once the scene is loaded (frame 0)
/// and after every frame.
HeadlessResult RunHeadless(
    const HeadlessOptions& options, GameEnvironment environment,
    const std::function<void(Engine&, RenderSystem&, long frame)>& afterFrame = {});

}  // namespace kelp
