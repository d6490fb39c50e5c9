/*
 * Drives its object along the inherited waypoint path: Start anchors the waypoints to the starting
 * position, and each Update adds the displacement that StepAlong returns.
 */
#include "game/movement/simple_pathed_moving.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace kelp {

void SimplePathedMoving::Start() {
    PlaceWaypoints(transform().position(), gameObject());
}

void SimplePathedMoving::Update() {
    // The displacement is measured from the current position, so while walking the sum lands on
    // the path point itself and small errors do not build up.
    transform().SetPosition(transform().position() + CalculatePlatformMovement());
}

// Meant for one call per frame: each call advances the walk by a full deltaTime, even if the
// result is not applied.
Vec3 SimplePathedMoving::CalculatePlatformMovement() {
    return StepAlong(engine().time().time, engine().time().deltaTime, transform().position(),
                     gameObject());
}

void SimplePathedMoving::Register(Registry& r) {
    r.Register<SimplePathedMoving>("SimplePathedMoving")
        .field("localWaypoints", &SimplePathedMoving::localWaypoints)
        .field("speed", &SimplePathedMoving::speed)
        .field("cyclic", &SimplePathedMoving::cyclic)
        .field("waitTime", &SimplePathedMoving::waitTime)
        .field("easeAmount", &SimplePathedMoving::easeAmount)
        .field("fromWaypointIndex", &SimplePathedMoving::fromWaypointIndex)
        .field("percentBetweenWaypoints", &SimplePathedMoving::percentBetweenWaypoints)
        .field("nextMoveTime", &SimplePathedMoving::nextMoveTime);
}

}  // namespace kelp
