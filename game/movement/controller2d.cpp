#include "game/movement/controller2d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/core/game_object.h"
#include "game/movement/flat_ground.h"

namespace kelp {
namespace {

constexpr float kThroughDelay = 0.5f;  // seconds of game time a drop-through lasts
constexpr Vec2 kUp{0, 1};
constexpr Vec2 kRight{1, 0};

}  // namespace

void Controller2D::Start() {
    RaycastController::Start();
    collisions.faceDir = 1;
}

float Controller2D::SlopeAngle(Vec2 normal) {
    double deg =
        std::atan2(std::abs(static_cast<double>(normal.x)), static_cast<double>(normal.y)) *
        (180.0 / 3.14159265358979323846);
    return static_cast<float>(std::round(deg * 1e4) / 1e4);
}

RaycastHit Controller2D::Cast(Vec2 origin, Vec2 direction, float length) {
    return world().Raycast(origin, direction, length, collisionMask);
}

void Controller2D::Move(Vec3 velocity, bool standingOnPlatform) {
    Move(velocity, {0, 0}, standingOnPlatform);
}

void Controller2D::Move(Vec3 velocity, Vec2 input, bool standingOnPlatform) {
    if (!Box()) return;
    UpdateRaycastOrigins();
    collisions.Reset();
    groundHit_ = {};
    collisions.velocityOld = velocity;
    playerInput = input;
    if (velocity.x != 0) collisions.faceDir = static_cast<int>(Sign(velocity.x));
    if (velocity.y < 0) DescendSlope(velocity);
    if (HandlePhysic) {
        HorizontalCollisions(velocity);
        if (velocity.y != 0) VerticalCollisions(velocity);
    }
    CheckGroundedAhead(velocity);
    transform().SetPosition(transform().position() + velocity);
    if (groundHit_) SnapToGround();
    if (standingOnPlatform) collisions.below = true;
}

void Controller2D::SnapToGround() {
    // The ray's distance is rounded differently from frame to frame, so a mover resting on flat
    // ground would sit a few millionths above or below it, at a height of its own. Putting the
    // box's bottom on the ground's own height gives every mover on that ground one height, and
    // the same one (what "is the player above this enemy" compares).
    if (SlopeAngle(groundHit_.normal) != 0) return;
    const std::optional<float> ground = FlatGroundHeight(groundHit_, skinWidth);
    if (!ground) return;
    Transform& t = transform();
    if (t.rotation() != 0) return;
    const BoxCollider2D* box = Box();
    const float scaleY = t.lossyScale().y;
    const float half = box->size.y * 0.5f;
    // The box's bottom relative to the pivot, as the box's bounds place it.
    const float foot = std::min((box->offset.y - half) * scaleY, (box->offset.y + half) * scaleY);
    Vec3 p = t.position();
    if (std::fabs(p.y + foot - *ground) > skinWidth) return;  // only a resting mover
    p.y = *ground - foot;
    t.SetPosition(p);
}

void Controller2D::HorizontalCollisions(Vec3& velocity) {
    const float directionX = static_cast<float>(collisions.faceDir);
    float rayLength = std::abs(velocity.x) + skinWidth;
    // At rest the rays still reach five skins out, so a wall just beside is felt.
    if (std::abs(velocity.x) < skinWidth) rayLength = 5 * skinWidth;

    for (int i = 0; i < horizontalRayCount; ++i) {
        Vec2 rayOrigin = directionX == -1 ? raycastOrigins.bottomLeft : raycastOrigins.bottomRight;
        rayOrigin += kUp * (horizontalRaySpacing * static_cast<float>(i));
        RaycastHit hit = Cast(rayOrigin, kRight * directionX, rayLength);
        if (!hit || hit.distance == 0) continue;

        float slopeAngle = SlopeAngle(hit.normal);
        if (i == 0 && slopeAngle <= maxClimbAngle) {
            if (collisions.descendingSlope) {
                // A descent that meets a rising slope is undone.
                collisions.descendingSlope = false;
                velocity = collisions.velocityOld;
            }
            float distanceToSlopeStart = 0;
            if (slopeAngle != collisions.slopeAngleOld) {
                // A new slope: walk up to its foot first, then climb with the rest.
                distanceToSlopeStart = hit.distance - skinWidth;
                velocity.x -= distanceToSlopeStart * directionX;
            }
            ClimbSlope(velocity, slopeAngle);
            velocity.x += distanceToSlopeStart * directionX;
        }

        if (!collisions.climbingSlope || slopeAngle > maxClimbAngle) {
            velocity.x = (hit.distance - skinWidth) * directionX;
            rayLength = hit.distance;
            if (collisions.climbingSlope)
                velocity.y = std::tan(collisions.slopeAngle * kDegToRad) * std::abs(velocity.x);
            collisions.left = directionX == -1;
            collisions.right = directionX == 1;
        }
    }
}

void Controller2D::ClimbSlope(Vec3& velocity, float slopeAngle) {
    float moveDistance = std::abs(velocity.x);
    float climbVelocityY = std::sin(slopeAngle * kDegToRad) * moveDistance;
    if (velocity.y <= climbVelocityY) {  // not already rising faster, as in a jump
        velocity.y = climbVelocityY;
        velocity.x = std::cos(slopeAngle * kDegToRad) * moveDistance * Sign(velocity.x);
        collisions.below = true;
        collisions.climbingSlope = true;
        collisions.slopeAngle = slopeAngle;
    }
}

void Controller2D::DescendSlope(Vec3& velocity) {
    const float directionX = Sign(velocity.x);
    // The trailing bottom corner.
    Vec2 rayOrigin = directionX == -1 ? raycastOrigins.bottomRight : raycastOrigins.bottomLeft;
    RaycastHit hit = Cast(rayOrigin, -kUp, std::numeric_limits<float>::infinity());
    if (!hit) return;
    float slopeAngle = SlopeAngle(hit.normal);
    if (slopeAngle == 0 || slopeAngle > maxDescendAngle) return;
    if (Sign(hit.normal.x) != directionX) return;  // the surface must fall away ahead
    if (hit.distance - skinWidth > std::tan(slopeAngle * kDegToRad) * std::abs(velocity.x)) return;
    float moveDistance = std::abs(velocity.x);
    float descendVelocityY = std::sin(slopeAngle * kDegToRad) * moveDistance;
    velocity.x = std::cos(slopeAngle * kDegToRad) * moveDistance * Sign(velocity.x);
    velocity.y -= descendVelocityY;
    collisions.slopeAngle = slopeAngle;
    collisions.descendingSlope = true;
    collisions.below = true;
}

void Controller2D::VerticalCollisions(Vec3& velocity) {
    const float directionY = Sign(velocity.y);
    float rayLength = std::abs(velocity.y) + skinWidth;

    for (int i = 0; i < verticalRayCount; ++i) {
        Vec2 rayOrigin = directionY == -1 ? raycastOrigins.bottomLeft : raycastOrigins.topLeft;
        // From where the horizontal pass has put the mover.
        rayOrigin += kRight * (verticalRaySpacing * static_cast<float>(i) + velocity.x);
        RaycastHit hit = Cast(rayOrigin, kUp * directionY, rayLength);
        if (!hit) continue;

        if (hit.tag() == "Through") {
            if (directionY == 1) continue;    // one-way: rising through is never blocked
            if (hit.distance == 0) continue;  // the ray starts inside the platform
            if (collisions.fallingThroughPlatform) continue;
            if (playerInput.y == -1) {
                collisions.fallingThroughPlatform = true;
                Invoke("ResetFallingThroughPlatform", kThroughDelay);
                continue;
            }
        }

        velocity.y = (hit.distance - skinWidth) * directionY;
        rayLength = hit.distance;
        groundHit_ = directionY == -1 ? hit : RaycastHit{};
        if (collisions.climbingSlope) {
            // A ceiling met while climbing shortens the climb too.
            float t = std::tan(collisions.slopeAngle * kDegToRad);
            if (t != 0) velocity.x = velocity.y / t * Sign(velocity.x);
        }
        collisions.below = directionY == -1;
        collisions.above = directionY == 1;
    }

    if (collisions.climbingSlope) {
        // A change of slope at the new height.
        const float directionX = Sign(velocity.x);
        rayLength = std::abs(velocity.x) + skinWidth;
        Vec2 rayOrigin =
            (directionX == -1 ? raycastOrigins.bottomLeft : raycastOrigins.bottomRight) +
            kUp * velocity.y;
        RaycastHit hit = Cast(rayOrigin, kRight * directionX, rayLength);
        if (hit) {
            float slopeAngle = SlopeAngle(hit.normal);
            if (slopeAngle != collisions.slopeAngle) {
                velocity.x = (hit.distance - skinWidth) * directionX;
                collisions.slopeAngle = slopeAngle;
            }
        }
    }
}

void Controller2D::CheckGroundedAhead(Vec3 /*velocity*/) {
    Vec2 rayOrigin =
        collisions.faceDir == -1 ? raycastOrigins.bottomLeft : raycastOrigins.bottomRight;
    if (Cast(rayOrigin, -kUp, checkGroundAheadLength)) collisions.isGrounedAhead = true;
}

void Controller2D::ResetFallingThroughPlatform() {
    collisions.fallingThroughPlatform = false;
}

void Controller2D::Register(Registry& r) {
    if (!r.Find("RaycastController")) RaycastController::Register(r);
    r.Register<Controller2D, RaycastController>("Controller2D")
        .field("maxClimbAngle", &Controller2D::maxClimbAngle)
        .field("maxDescendAngle", &Controller2D::maxDescendAngle)
        .field("checkGroundAheadLength", &Controller2D::checkGroundAheadLength)
        .field("HandlePhysic", &Controller2D::HandlePhysic)
        .op("ResetFallingThroughPlatform", &Controller2D::ResetFallingThroughPlatform);
}

}  // namespace kelp
