#pragma once
// Scenery or a hazard that walks a waypoint path and carries nobody.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/movement/waypoint_path.h"

namespace kelp {

class SimplePathedMoving : public Component, public WaypointPath {
  public:
    /// The waypoints in world space.
    void Start() override;
    void Update() override;

    /// This frame's displacement; advances the path.
    Vec3 CalculatePlatformMovement();

    static void Register(Registry& r);
};

}  // namespace kelp
