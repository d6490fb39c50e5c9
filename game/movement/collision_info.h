#pragma once
// What the mover touched during its last move.
#include "engine/core/math.h"

namespace kelp {

struct CollisionInfo {
    bool above = false;
    bool below = false;
    bool left = false;
    bool right = false;
    bool isGrounedAhead = false;
    bool climbingSlope = false;
    bool descendingSlope = false;
    float slopeAngle = 0;     // degrees
    float slopeAngleOld = 0;  // slopeAngle of the move before
    Vec3 velocityOld{};       // the displacement as the caller passed it
    int faceDir = 0;          // +1 or -1 once the mover has started
    bool fallingThroughPlatform = false;

    /// Clears the contacts of one move; velocityOld, faceDir and the drop-through carry over.
    void Reset() {
        above = below = left = right = false;
        isGrounedAhead = climbingSlope = descendingSlope = false;
        slopeAngleOld = slopeAngle;
        slopeAngle = 0;
    }
};

}  // namespace kelp
