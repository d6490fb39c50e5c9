#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the colliders, Rigidbody2D and SpringJoint2D.
void RegisterPhysicsTypes(Registry& registry);

}  // namespace kelp
