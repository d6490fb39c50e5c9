#pragma once
// A spring between this object's Rigidbody2D and another body (or a fixed world point). It pulls
// the two anchors towards `distance`, oscillating at `frequency` with `dampingRatio`. Switching
// the component off removes the spring; switching it on adds it again.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/physics/rigidbody2d.h"

namespace kelp {

class PhysicsWorldImpl;

class SpringJoint2D : public Component {
  public:
    /// The other body; null ties the spring to the world point `connectedAnchor`.
    Ref<Rigidbody2D> connectedBody;
    Vec2 anchor{};           // on this object, local
    Vec2 connectedAnchor{};  // on the connected body (local), or a world point
    /// When set, `distance` is taken from the anchors when the spring is made.
    bool autoConfigureDistance = true;
    float distance = 1;
    float frequency = 1;     // Hz; 0 makes a rigid rod
    float dampingRatio = 0;  // 0 bounces forever, 1 is critically damped
    bool enableCollision = false;

    SpringJoint2D() = default;
    SpringJoint2D(const SpringJoint2D& o);  // data fields only
    ~SpringJoint2D() override;

    /// Whether the spring is in the world now.
    bool connected() const { return connected_; }

    void OnEnable() override;
    void OnDisable() override;

    static void Register(Registry& r);

  private:
    friend class PhysicsWorldImpl;
    bool connected_ = false;
    PhysicsWorldImpl* world_ = nullptr;
};

}  // namespace kelp
