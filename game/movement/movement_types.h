#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the movement components: player, camera, mover, platforms.
void RegisterMovementTypes(Registry& registry);

}  // namespace kelp
