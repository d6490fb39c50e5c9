// The game's executable: plays in a window, or runs a scene headless and prints a report
// (optionally with screenshots of chosen frames). Without a display it says so and runs a
// headless demo of the first level.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game_session.h"
#include "app/headless_runner.h"
#include "engine/core/log.h"
#include "engine/render/screen_math.h"
#include "game/flow/game_settings.h"
#include "platform/clock.h"
#include "platform/scripted_probe.h"

namespace {

constexpr const char* kUsage =
    "usage: kelp-game [--content DIR] [--headless] [--scene NAME] [--frames N] [--seed S]\n"
    "                 [--input REPLAY] [--data-dir DIR] [--report FILE]\n"
    "                 [--screenshot FILE --at-frame N]... [--record FILE] [--fullscreen]\n"
    "                 [--scale N | --window-size WxH] [--scaling fill|pixel-perfect] [--mute]\n"
    "                 [--ads OUTCOMES] [--clock 2026-12-18T08:00:00.0000000+00:00]\n"
    "                 [--dev-tools]\n";

constexpr const char* kFirstLevel = "level-1-1";
// Where the game starts when no scene or replay is given: the start screen and its probe.
constexpr const char* kStartScene = "Start";

std::string DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/kelp";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/kelp";
    return ".kelp-data";
}

int Fail(const std::string& message) {
    std::cerr << "kelp-game: " << message << "\n";
    return 1;
}

bool ParseNumber(const std::string& s, long long& out) {
    try {
        std::size_t used = 0;
        out = std::stoll(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    kelp::HeadlessOptions opt;
    std::string dataDir, reportFile;
    bool headless = false;
    std::vector<std::string> shotFiles;
    std::vector<long> shotFrames;
    kelp::WindowedOptions windowed;
    std::string adScript;
    std::optional<kelp::LocalDateTime> clockStart;
    bool devTools = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "--headless") {
            headless = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--content" && value(v)) {
            opt.contentDir = v;
        } else if (a == "--scene" && value(v)) {
            opt.scene = v;
        } else if (a == "--frames" && value(v)) {
            if (!ParseNumber(v, n) || n < 0) return Fail("--frames needs a whole number >= 0");
            opt.frames = static_cast<long>(n);
        } else if (a == "--seed" && value(v)) {
            if (!ParseNumber(v, n) || n < 0) return Fail("--seed needs a whole number >= 0");
            opt.seed = static_cast<uint64_t>(n);
        } else if (a == "--input" && value(v)) {
            opt.inputFile = v;
        } else if (a == "--data-dir" && value(v)) {
            dataDir = v;
        } else if (a == "--report" && value(v)) {
            reportFile = v;
        } else if (a == "--screenshot" && value(v)) {
            shotFiles.push_back(v);
        } else if (a == "--at-frame" && value(v)) {
            if (!ParseNumber(v, n) || n < 0) return Fail("--at-frame needs a whole number >= 0");
            shotFrames.push_back(static_cast<long>(n));
        } else if (a == "--record" && value(v)) {
            windowed.recordFile = v;
        } else if (a == "--fullscreen") {
            windowed.fullscreen = true;
        } else if (a == "--scale" && value(v)) {
            if (!ParseNumber(v, n) || n < 1 || n > 16)
                return Fail("--scale needs a whole number from 1 to 16");
            windowed.scale = static_cast<int>(n);
        } else if (a == "--window-size" && value(v)) {
            const std::size_t x = v.find('x');
            long long h = 0;
            if (x == std::string::npos || !ParseNumber(v.substr(0, x), n) ||
                !ParseNumber(v.substr(x + 1), h) || n < 480 || h < 270 || n > 16384 || h > 16384)
                return Fail("--window-size needs WIDTHxHEIGHT, at least 480x270");
            windowed.width = static_cast<int>(n);
            windowed.height = static_cast<int>(h);
        } else if (a == "--scaling" && value(v)) {
            windowed.scaling = kelp::ScalingFromName(v);
            if (!windowed.scaling) return Fail("--scaling needs fill or pixel-perfect, not " + v);
        } else if (a == "--ads" && value(v)) {
            adScript = v;
        } else if (a == "--clock" && value(v)) {
            clockStart = kelp::ParseIso8601(v);
            if (!clockStart)
                return Fail(
                    "--clock needs a local date and time like "
                    "2026-12-18T08:00:00.0000000+00:00, not " +
                    v);
        } else if (a == "--mute") {
            windowed.mute = true;
        } else if (a == "--dev-tools") {
            devTools = true;
        } else {
            std::cerr << kUsage;
            return Fail("unknown or incomplete option " + a);
        }
    }
    if (shotFiles.size() != shotFrames.size())
        return Fail("every --screenshot FILE needs its --at-frame N (pairs, in order)");
    std::vector<kelp::ScreenshotRequest> shots;
    for (std::size_t k = 0; k < shotFiles.size(); ++k)
        shots.push_back({shotFiles[k], shotFrames[k]});
    if (!windowed.recordFile.empty() && (headless || !shots.empty()))
        return Fail(
            "--record records a windowed game; headless runs take their input from --input");
    if (opt.contentDir.empty()) opt.contentDir = "content";
    // A replay without a data directory of its own (the no-display demo among them) plays on
    // a store of its own: a replay spends lives and skill shots, and the player's save is
    // spent by the player's own play only.
    const bool ownDataDir = !dataDir.empty();
    if (dataDir.empty()) dataDir = DefaultDataDir();
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) return Fail("cannot create the data directory " + dataDir + ": " + ec.message());

    kelp::log::Configure({true, dataDir + "/kelp.log"});
    kelp::GameEnvironment environment;
    environment.settingsPath = dataDir + "/settings.json";
    environment.adScriptFile = adScript;
    environment.clockStart = clockStart;
    std::string settingsError;
    if (!environment.settings.Load(environment.settingsPath, settingsError))
        kelp::log::Error("{}", settingsError);
    environment.settings.developerToolsForRun = devTools;
    // Tests and the screenshot script: a backend that does not answer (every time, or the
    // first time only) without a server to take down.
    if (const char* fault = std::getenv("KELP_PROBE_FAULT"); fault && *fault) {
        auto probe = std::make_shared<kelp::ScriptedProbe>();
        if (std::string(fault) == "fail") {
            probe->afterScript = {false, "KELP_PROBE_FAULT=fail"};
        } else if (std::string(fault) == "fail-once") {
            probe->Fail("KELP_PROBE_FAULT=fail-once");
        } else {
            return Fail("KELP_PROBE_FAULT must be fail or fail-once, not " + std::string(fault));
        }
        environment.services.probe = probe;
    }
    // The store is opened when the game starts, so that a run that must not touch the
    // player's store never opens (or creates) it.
    auto storeFor = [&](const kelp::HeadlessOptions& run) {
        return ownDataDir || run.inputFile.empty() ? dataDir + "/store.sqlite" : std::string();
    };

    bool demo = false;
    if (!headless && shots.empty()) {
        windowed.run = opt;
        windowed.dataDir = dataDir;
        if (windowed.run.scene.empty() && windowed.run.inputFile.empty())
            windowed.run.scene = kStartScene;
        std::string error;
        environment.storeFile = storeFor(windowed.run);
        environment.interactiveAds = true;
        kelp::WindowedOutcome w = kelp::RunWindowed(windowed, environment, error);
        if (w == kelp::WindowedOutcome::Done) return 0;
        if (w == kelp::WindowedOutcome::Failed) return Fail(error);
        // No display: a headless demonstration of the first level instead.
        std::cerr << "kelp-game: " << error << "\n"
                  << "kelp-game: no display to open a window on; running a headless demo of the "
                     "first level\n";
        kelp::log::Info("No display; playing the first level's replay headless");
        demo = true;
        if (opt.scene.empty() && opt.inputFile.empty()) {
            // The demo plays the level's shipped replay; without one the level just runs.
            std::string replay = opt.contentDir + "/replays/" + kFirstLevel + ".replay";
            if (std::filesystem::exists(replay))
                opt.inputFile = replay;
            else
                opt.scene = kFirstLevel;
        }
    }
    if (opt.scene.empty() && opt.inputFile.empty()) opt.scene = kStartScene;
    // The demo plays on a store and settings of its own, whatever the data directory: the
    // player did not ask for it, and it plays the same every time.
    environment.storeFile = demo ? std::string() : storeFor(opt);
    environment.interactiveAds = false;
    if (demo) environment.settingsPath.clear();
    kelp::HeadlessResult r =
        shots.empty() ? kelp::RunHeadless(opt, std::move(environment))
                      : kelp::RunHeadlessWithScreenshots(opt, std::move(environment), shots);
    if (!r.ok) return Fail(r.error);
    bool shotsOk = true;
    if (r.report.contains("screenshots"))
        for (const auto& s : r.report["screenshots"]) shotsOk = shotsOk && s.value("ok", false);
    std::string text = r.report.dump(2);
    if (!reportFile.empty()) {
        std::ofstream out(reportFile);
        if (!(out << text << "\n")) return Fail("cannot write the report " + reportFile);
    } else {
        std::cout << text << "\n";
    }
    if (!shotsOk) return Fail("a screenshot could not be written (see the report's lines)");
    return 0;
}
