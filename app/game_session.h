#pragma once
// Runs of the game that draw: the window (a fixed 1/60 s simulation stepped by real time,
// rendered after each batch of frames, input from the window, optional recording) and
// headless runs that write screenshots of chosen frames on the way to their report.
#include <optional>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "engine/render/screen_math.h"

namespace kelp {

struct ScreenshotRequest {
    std::string file;
    long frame = 0;  // taken once this many simulation frames have run (0: the loaded scene)
};

/// A headless run like RunHeadless that also renders the requested frames offscreen with the
/// software renderer and writes them as PNG files. Fails before running when a frame lies past
/// the end of the run or a picture cannot be made.
HeadlessResult RunHeadlessWithScreenshots(const HeadlessOptions& options,
                                          GameEnvironment environment,
                                          const std::vector<ScreenshotRequest>& shots);

struct WindowedOptions {
    HeadlessOptions run;     // content, scene, seed, replay to start from, frames (-1: no end)
    std::string dataDir;     // F12 screenshots go here
    std::string recordFile;  // empty: no recording
    bool fullscreen = false;
    int scale = 0;                   // 0: what fits the display
    int width = 0, height = 0;       // the window's size at start instead of a scale
    std::optional<Scaling> scaling;  // none: the setting's
    bool mute = false;               // no sound whatever the setting (the device is not tried)
};

enum class WindowedOutcome { Done, NoDisplay, Failed };

/// Plays in a window until it is closed (or `frames` have run). NoDisplay when no window can
/// be opened at all, so that the caller can fall back to a headless run.
/// The environment is taken only once the window is open (on NoDisplay it is left as it was,
/// its store unopened).
WindowedOutcome RunWindowed(const WindowedOptions& options, GameEnvironment& environment,
                            std::string& error);

}  // namespace kelp
