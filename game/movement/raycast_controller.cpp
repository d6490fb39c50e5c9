/*
 * Keeps the layout of the rays cast from a box collider. The spacing depends on the box's size and
 * is worked out in Start, so it must be calculated again if the box or the ray counts change
 * later. The corner origins depend on position and are only as fresh as the last
 * UpdateRaycastOrigins call. Both calculations get the collider through Box and leave the old
 * values alone when there is none.
 */
#include "game/movement/raycast_controller.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

// The box, world pointer, corner origins and error flag keep their defaults, so a copy never
// points at the source's collider and can report a missing box of its own.
RaycastController::RaycastController(const RaycastController& o)
    : Component(o),
      collisionMask(o.collisionMask),
      horizontalRayCount(o.horizontalRayCount),
      verticalRayCount(o.verticalRayCount),
      horizontalRaySpacing(o.horizontalRaySpacing),
      verticalRaySpacing(o.verticalRaySpacing) {}

void RaycastController::Awake() {
    boxcollider = GetComponent<BoxCollider2D>();
    world_ = &PhysicsWorld::Of(engine());
}

void RaycastController::Start() {
    CalculateRaySpacing();
}

PhysicsWorld& RaycastController::world() {
    // Looked up on demand as well as in Awake, so a call that comes before Awake still gets a
    // world.
    if (!world_) world_ = &PhysicsWorld::Of(engine());
    return *world_;
}

BoxCollider2D* RaycastController::Box() {
    // Objects built in code may get their box after this component.
    if (!boxcollider) boxcollider = GetComponent<BoxCollider2D>();
    if (!boxcollider && !missingBoxLogged_) {
        // The lookup is repeated on every call while the box is missing; the flag keeps that from
        // logging each time.
        missingBoxLogged_ = true;
        const ComponentType* t = type();
        log::Error("{} on \"{}\" needs a BoxCollider2D on its object; it stays where it is",
                   t ? t->name : "RaycastController", gameObject().name);
    }
    return boxcollider.get();
}

// Dereferences Box unchecked, so a caller must first have seen it return non-null, as both callers
// here do.
Bounds RaycastController::SkinnedBounds() {
    Bounds b = Box()->bounds();
    b.Expand(skinWidth * -2);
    return b;
}

void RaycastController::UpdateRaycastOrigins() {
    if (!Box()) return;
    Bounds b = SkinnedBounds();
    raycastOrigins.bottomLeft = {b.min.x, b.min.y};
    raycastOrigins.bottomRight = {b.max.x, b.min.y};
    raycastOrigins.topLeft = {b.min.x, b.max.y};
    raycastOrigins.topRight = {b.max.x, b.max.y};
}

void RaycastController::CalculateRaySpacing() {
    // The spacing divides by count - 1, so a count of 1 would divide by zero.
    if (horizontalRayCount < 2 || verticalRayCount < 2) {
        log::Error("\"{}\": ray counts {} and {} are below 2; 2 is used", gameObject().name,
                   horizontalRayCount, verticalRayCount);
        horizontalRayCount = std::max(horizontalRayCount, 2);
        verticalRayCount = std::max(verticalRayCount, 2);
    }
    if (!Box()) return;
    Bounds b = SkinnedBounds();
    // Horizontal rays are stacked up the height, hence size().y here and x below. The outer rays
    // lie on the edges, so 4 rays over a height of 0.9 leave 3 gaps of 0.3.
    horizontalRaySpacing = b.size().y / static_cast<float>(horizontalRayCount - 1);
    verticalRaySpacing = b.size().x / static_cast<float>(verticalRayCount - 1);
}

void RaycastController::Register(Registry& r) {
    r.Register<RaycastController>("RaycastController")
        .maskField("collisionMask", &RaycastController::collisionMask)
        .field("horizontalRayCount", &RaycastController::horizontalRayCount)
        .field("verticalRayCount", &RaycastController::verticalRayCount)
        .op("UpdateRaycastOrigins", &RaycastController::UpdateRaycastOrigins)
        .op("CalculateRaySpacing", &RaycastController::CalculateRaySpacing);
}

}  // namespace kelp
