#pragma once
// The critically damped easing step shared by the player's speed and the camera.
#include <algorithm>

namespace kelp {

/// Moves `current` toward `target` over about `smoothTime` seconds; `velocity` carries the
/// smoothing state between calls. Never overshoots: reaching or passing the target stops there.
inline float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float result = target + (change + temp) * e;
    if ((target > current && result > target) || (target <= current && result <= target)) {
        velocity = 0;
        return target;
    }
    return result;
}

}  // namespace kelp
