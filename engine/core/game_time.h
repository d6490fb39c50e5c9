#pragma once
// Game time as components see it. All waits count game time, so a time scale of 0 freezes them.
#include <cstdint>

namespace kelp {

struct GameTime {
    static constexpr float kFixedStep = 0.02f;
    static constexpr int kMaxFixedStepsPerFrame = 8;  // past this the game slows down

    double time = 0;              // game seconds since the scene list started
    float deltaTime = 0;          // game seconds of this frame (kFixedStep inside a fixed step)
    float unscaledDeltaTime = 0;  // real frame length, whatever the time scale
    float timeScale = 1;
    float frameLength = 1.0f / 60.0f;  // simulation frame, unscaled
    int64_t frameCount = 0;
    bool inFixedStep = false;
};

}  // namespace kelp
