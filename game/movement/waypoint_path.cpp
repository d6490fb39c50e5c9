/*
 * Turns elapsed time into movement along a chain of points. PlaceWaypoints must run before
 * StepAlong, which reads only the world-space copy. The walk's state is the index of the leg's
 * first waypoint, the fraction of the leg covered and the time the pause ends; StepAlong updates
 * all three and returns a displacement for the owner to apply.
 */
#include "game/movement/waypoint_path.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/movement/ease.h"

namespace kelp {

float WaypointPath::Ease(float x) const {
    return kelp::Ease(x, easeAmount);
}

void WaypointPath::PlaceWaypoints(Vec3 origin, const GameObject& owner) {
    globalWaypoints.assign(localWaypoints.size(), Vec3{});
    for (std::size_t i = 0; i < localWaypoints.size(); ++i)
        globalWaypoints[i] = localWaypoints[i] + origin;
    if (globalWaypoints.size() < 2) ReportBadPath(owner, "it needs at least two waypoints");
}

void WaypointPath::ReportBadPath(const GameObject& owner, const char* why) {
    // One flag covers all reasons, so only the first fault found on a path is logged.
    if (badPathLogged_) return;
    badPathLogged_ = true;
    log::Error("The path of \"{}\" cannot be walked: {}; it holds still", owner.name, why);
}

Vec3 WaypointPath::StepAlong(double time, float deltaTime, Vec3 position, const GameObject& owner) {
    if (time < nextMoveTime) return {};
    const int n = static_cast<int>(globalWaypoints.size());
    if (n < 2) {
        ReportBadPath(owner, "it needs at least two waypoints");
        return {};
    }
    // Brings any index into 0 to n - 1, including negative ones, for which % alone gives a
    // negative result: with n = 4, -1 becomes 3. It also wraps a cyclic path, where the index
    // reaches 4 after the last leg and becomes 0.
    fromWaypointIndex = ((fromWaypointIndex % n) + n) % n;
    const int toWaypointIndex = (fromWaypointIndex + 1) % n;
    const Vec3 from = globalWaypoints[fromWaypointIndex];
    const Vec3 to = globalWaypoints[toWaypointIndex];
    const Vec3 d = to - from;
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Guards the division below; written as a negation so that a NaN distance is refused too.
    if (!(distance > 0)) {
        ReportBadPath(owner, "two waypoints in a row are the same point");
        return {};
    }
    // Dividing by the distance keeps the pace equal on long and short legs: at speed 2 a leg of
    // length 4 gains 0.25 in half a second.
    percentBetweenWaypoints += deltaTime * speed / distance;
    percentBetweenWaypoints = std::clamp(percentBetweenWaypoints, 0.0f, 1.0f);
    const float eased = std::clamp(Ease(percentBetweenWaypoints), 0.0f, 1.0f);
    const Vec3 newPos = from + d * eased;

    // newPos is already fixed at this point, so this frame still ends on the reached waypoint and
    // the changes below apply to the next leg.
    if (percentBetweenWaypoints >= 1) {
        percentBetweenWaypoints = 0;
        ++fromWaypointIndex;
        // With points A, B, C the index reaches 2 at C; the list becomes C, B, A and the walk
        // restarts from index 0, which is again C, so the position does not jump.
        if (!cyclic && fromWaypointIndex >= n - 1) {
            // Ping-pong: run the chain backwards next.
            fromWaypointIndex = 0;
            std::reverse(globalWaypoints.begin(), globalWaypoints.end());
        }
        nextMoveTime = static_cast<float>(time + waitTime);
    }
    return newPos - position;
}

}  // namespace kelp
