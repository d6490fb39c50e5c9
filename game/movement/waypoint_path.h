#pragma once
// The waypoint walk shared by moving platforms and pathed scenery: eased travel between
// successive waypoints with a pause at each, looping (cyclic) or running back and forth.
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace kelp {

class GameObject;

class WaypointPath {
  public:
    std::vector<Vec3> localWaypoints;   // relative to the start position
    std::vector<Vec3> globalWaypoints;  // world space, from the start
    float speed = 0;                    // world units per second
    bool cyclic = false;
    float waitTime = 0;  // pause at each reached waypoint, s
    float easeAmount = 0;
    int fromWaypointIndex = 0;
    float percentBetweenWaypoints = 0;
    float nextMoveTime = 0;  // game time at which the pause ends

    float Ease(float x) const;

  protected:
    WaypointPath() = default;
    // A copy walks the same path but reports its own faults.
    WaypointPath(const WaypointPath& o)
        : localWaypoints(o.localWaypoints),
          globalWaypoints(o.globalWaypoints),
          speed(o.speed),
          cyclic(o.cyclic),
          waitTime(o.waitTime),
          easeAmount(o.easeAmount),
          fromWaypointIndex(o.fromWaypointIndex),
          percentBetweenWaypoints(o.percentBetweenWaypoints),
          nextMoveTime(o.nextMoveTime) {}
    WaypointPath& operator=(const WaypointPath&) = delete;
    ~WaypointPath() = default;

    /// globalWaypoints = localWaypoints moved to `origin`.
    void PlaceWaypoints(Vec3 origin, const GameObject& owner);
    /// This frame's displacement from `position`, advancing the walk. Zero while pausing, and
    /// for a path that cannot be walked (fewer than two waypoints, or two equal ones in a row;
    /// logged once).
    Vec3 StepAlong(double time, float deltaTime, Vec3 position, const GameObject& owner);

  private:
    void ReportBadPath(const GameObject& owner, const char* why);
    bool badPathLogged_ = false;
};

}  // namespace kelp
