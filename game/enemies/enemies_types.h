#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the enemies and hazards: projectiles, contact damage, death zones.
void RegisterEnemyTypes(Registry& registry);

}  // namespace kelp
