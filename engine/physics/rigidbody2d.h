#pragma once
// A simulated body: its object's colliders move with it, and after every physics step it drives
// its object's transform. Setting the transform (or `velocity`) from code is honoured at the next
// sync. Switched off, the object's colliders stay in the world as a static body.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace kelp {

class PhysicsWorldImpl;

enum class ForceMode2D { Force, Impulse };

class Rigidbody2D : public Component {
  public:
    Vec2 velocity{};            // world units per second
    float angularVelocity = 0;  // degrees per second, counter-clockwise
    /// Kinematic bodies move by their velocity only: no gravity, no forces, nothing pushes them.
    bool isKinematic = false;
    float gravityScale = 1;
    float mass = 1;
    float linearDrag = 0;
    float angularDrag = 0.05f;
    bool freezeRotation = false;

    Rigidbody2D() = default;
    Rigidbody2D(const Rigidbody2D& o);  // data fields only
    ~Rigidbody2D() override;

    /// Force: applied over the next physics step. Impulse: a change of momentum at once (taken
    /// into the body at the next step).
    void AddForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
    /// World position of its object.
    Vec2 position() const;
    bool attached() const { return world_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

    static void Register(Registry& r);

  private:
    friend class PhysicsWorldImpl;
    Vec2 pendingForce_{};
    Vec2 pendingImpulse_{};
    float pendingTorque_ = 0;
    float pendingAngularImpulse_ = 0;
    // The values last exchanged with the body, to tell changes made by code.
    Vec2 syncedVelocity_{};
    float syncedAngularVelocity_ = 0;
    PhysicsWorldImpl* world_ = nullptr;
};

}  // namespace kelp
