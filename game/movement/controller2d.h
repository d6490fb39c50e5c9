#pragma once
// The kinematic mover every character uses: it takes this frame's displacement, shortens or
// bends it against level geometry with rays from the edges of the box collider (walls, slopes,
// ceilings, one-way platforms tagged "Through"), reports the contacts in `collisions` and moves
// the object.
#include "engine/core/math.h"
#include "game/movement/collision_info.h"
#include "game/movement/raycast_controller.h"

namespace kelp {

class Controller2D : public RaycastController {
  public:
    using CollisionInfo = kelp::CollisionInfo;

    float maxClimbAngle = 80;    // degrees; steeper is a wall
    float maxDescendAngle = 80;  // degrees
    float checkGroundAheadLength = 0.35f;
    CollisionInfo collisions;
    Vec2 playerInput{};  // only y is read: -1 drops through one-way platforms
    /// False: no wall or floor stops the move (a killed character falls out of the level).
    bool HandlePhysic = true;

    /// Ray spacing, then faces right.
    void Start() override;

    /// Moves by `velocity` (this frame's displacement, not a speed) with no input.
    void Move(Vec3 velocity, bool standingOnPlatform = false);
    /// Moves by `velocity`; `standingOnPlatform` reports ground below whatever the rays found.
    void Move(Vec3 velocity, Vec2 input, bool standingOnPlatform = false);
    /// Ends a drop-through; run by name 0.5 s of game time after one starts.
    void ResetFallingThroughPlatform();

    /// Unsigned angle in degrees between a surface normal and up, measured to 0.0001 degree so
    /// that a surface built at exactly the limit angle compares equal to it.
    static float SlopeAngle(Vec2 normal);

    static void Register(Registry& r);

  private:
    void HorizontalCollisions(Vec3& velocity);
    void VerticalCollisions(Vec3& velocity);
    void ClimbSlope(Vec3& velocity, float slopeAngle);
    void DescendSlope(Vec3& velocity);
    void CheckGroundedAhead(Vec3 velocity);
    void SnapToGround();
    RaycastHit Cast(Vec2 origin, Vec2 direction, float length);

    RaycastHit groundHit_;  // the downward hit that ended this move's fall, if any
};

}  // namespace kelp
