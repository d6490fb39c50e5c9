#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers what hurts both the hero and the enemies: the projectile and the kill zone.
void RegisterCombatTypes(Registry& registry);

}  // namespace kelp
