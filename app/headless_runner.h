#pragma once
// Runs a scene without a window for a number of simulation frames and reports what happened:
// the state of play, the stored counters, the timer, the player's position and the log.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kelp {

struct HeadlessOptions {
    std::string contentDir;
    std::string scene;       // empty: the replay's scene
    long frames = -1;        // -1: the replay's length, else 600
    std::optional<uint64_t> seed;
    std::string inputFile;   // a replay
};

struct HeadlessResult {
    bool ok = false;
    std::string error;       // why the run could not start
    nlohmann::json report;
};

/// Runs against the process-wide local store, which the caller has opened.
HeadlessResult RunHeadless(const HeadlessOptions& options);

}  // namespace kelp
