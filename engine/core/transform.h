#pragma once
// Position, rotation about z and scale of an object, relative to its parent. The sign of the
// x scale is the facing.
#include "engine/core/math.h"

namespace kelp {

class GameObject;

class Transform {
  public:
    explicit Transform(GameObject* owner) : owner_(owner) {}

    Vec3 localPosition{};
    float localRotation = 0;  // degrees about z
    Vec3 localScale{1, 1, 1};

    /// World position.
    Vec3 position() const;
    void SetPosition(Vec3 world);
    /// World rotation in degrees about z.
    float rotation() const;
    void SetRotation(float worldDegrees);
    /// World scale (product of the scales up the parent chain).
    Vec3 lossyScale() const;

    /// A point in this transform's local space, in world space.
    Vec3 TransformPoint(Vec3 local) const;
    /// A world point in this transform's local space.
    Vec3 InverseTransformPoint(Vec3 world) const;

    Transform* parent() const;
    GameObject& gameObject() const { return *owner_; }

  private:
    GameObject* owner_;
};

}  // namespace kelp
