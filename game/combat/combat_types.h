#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers what the hero and the enemies share to hurt each other: the projectile.
void RegisterCombatTypes(Registry& registry);

}  // namespace kelp
