#pragma once
// An item that comes into being during play (a block's treasure, an enemy's drop): thrown out
// with a random velocity, removed after a while whether it was collected or not.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Rigidbody2D;

class SpawnItem : public Component {
  public:
    float timeToLive = 5.0f;
    /// Per-axis bounds of the launch velocity, both included.
    Vec2 minForce{};
    Vec2 maxForce{};
    Rigidbody2D* rig = nullptr;

    void Start() override;

    static void Register(Registry& r);
};

}  // namespace kelp
