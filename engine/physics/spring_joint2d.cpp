/*
 * Keeps a spring's place in the physics world in step with its component: enabling attaches it,
 * disabling or destroying it detaches it. Both detach paths go through world_ and do nothing while
 * that is null.
 */
#include "engine/physics/spring_joint2d.h"

#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"

namespace kelp {

// Leaves connected_ and world_ at their defaults, so a copy starts unattached and destroying it
// then leaves the original's spring alone. A new data field must be added to this list by hand.
SpringJoint2D::SpringJoint2D(const SpringJoint2D& o)
    : Component(o),
      connectedBody(o.connectedBody),
      anchor(o.anchor),
      connectedAnchor(o.connectedAnchor),
      autoConfigureDistance(o.autoConfigureDistance),
      distance(o.distance),
      frequency(o.frequency),
      dampingRatio(o.dampingRatio),
      enableCollision(o.enableCollision) {}

SpringJoint2D::~SpringJoint2D() {
    if (world_) world_->DetachJoint(*this);
}

void SpringJoint2D::OnEnable() {
    PhysicsWorld::Of(engine()).impl().AttachJoint(*this);
}

void SpringJoint2D::OnDisable() {
    if (world_) world_->DetachJoint(*this);
}

void SpringJoint2D::Register(Registry& r) {
    r.Register<SpringJoint2D>("SpringJoint2D")
        .field("connectedBody", &SpringJoint2D::connectedBody)
        .field("anchor", &SpringJoint2D::anchor)
        .field("connectedAnchor", &SpringJoint2D::connectedAnchor)
        .field("autoConfigureDistance", &SpringJoint2D::autoConfigureDistance)
        .field("distance", &SpringJoint2D::distance)
        .field("frequency", &SpringJoint2D::frequency)
        .field("dampingRatio", &SpringJoint2D::dampingRatio)
        .field("enableCollision", &SpringJoint2D::enableCollision);
}

}  // namespace kelp
