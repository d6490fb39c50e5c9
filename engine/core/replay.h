#pragma once
// Recorded input: a header with the seed and the scene, then one input frame per simulation
// frame. The headless runner plays it; the windowed game records it.
//
//   kelp-replay 1
//   seed 42
//   scene level-1-1
//   frames
//   D            <- D held
//   D +Space     <- D held, Space pressed this frame (and held)
//   -Space D     <- Space released this frame
//   *120 D       <- the same frame 120 times
//   pd0@120,40   <- pointer 0 down at (120, 40); pu0@.. up, pm0@.. move
//   fd10@120,40  <- the same for a finger on a touch screen (fu, fm)
//   .            <- nothing held
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/input_frame.h"

namespace kelp {

struct Replay {
    uint64_t seed = 1;
    std::string scene;
    std::vector<InputFrame> frames;
};

/// Parses the replay text; nullopt with `error` (line number included) when malformed.
std::optional<Replay> ParseReplay(const std::string& text, std::string& error);
std::optional<Replay> LoadReplay(const std::string& path, std::string& error);
/// Writes the text form; runs of identical quiet frames are merged.
std::string FormatReplay(const Replay& replay);

}  // namespace kelp
