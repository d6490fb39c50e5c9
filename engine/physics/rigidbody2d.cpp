/*
 * Joins a body component to the physics world while it is enabled and collects the forces that
 * game code asks for. Enabling attaches it to its engine's world; disabling or destroying it
 * detaches it if world_ is set. Forces and torques only add to pending sums here, which the world,
 * a friend class, can reach.
 */
#include "engine/physics/rigidbody2d.h"

#include "engine/core/game_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"

namespace kelp {

// The pending sums, synced values and world_ keep their defaults, so a copy starts detached and
// without queued forces. The fields copied are the same ones that Register lists; keep the two in
// step.
Rigidbody2D::Rigidbody2D(const Rigidbody2D& o)
    : Component(o),
      velocity(o.velocity),
      angularVelocity(o.angularVelocity),
      isKinematic(o.isKinematic),
      gravityScale(o.gravityScale),
      mass(o.mass),
      linearDrag(o.linearDrag),
      angularDrag(o.angularDrag),
      freezeRotation(o.freezeRotation) {}

Rigidbody2D::~Rigidbody2D() {
    if (world_) world_->DetachBody(*this);
}

// Calls add up, with forces and impulses summed apart.
void Rigidbody2D::AddForce(Vec2 force, ForceMode2D mode) {
    if (mode == ForceMode2D::Impulse)
        pendingImpulse_ += force;
    else
        pendingForce_ += force;
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
    if (mode == ForceMode2D::Impulse)
        pendingAngularImpulse_ += torque;
    else
        pendingTorque_ += torque;
}

// Reads the transform rather than the Box2D body, so a position set from code shows at once.
Vec2 Rigidbody2D::position() const {
    return transform().position().xy();
}

void Rigidbody2D::OnEnable() {
    PhysicsWorld::Of(engine()).impl().AttachBody(*this);
}

void Rigidbody2D::OnDisable() {
    if (world_) world_->DetachBody(*this);
}

void Rigidbody2D::Register(Registry& r) {
    r.Register<Rigidbody2D>("Rigidbody2D")
        .field("velocity", &Rigidbody2D::velocity)
        .field("angularVelocity", &Rigidbody2D::angularVelocity)
        .field("isKinematic", &Rigidbody2D::isKinematic)
        .field("gravityScale", &Rigidbody2D::gravityScale)
        .field("mass", &Rigidbody2D::mass)
        .field("linearDrag", &Rigidbody2D::linearDrag)
        .field("angularDrag", &Rigidbody2D::angularDrag)
        .field("freezeRotation", &Rigidbody2D::freezeRotation);
}

}  // namespace kelp
