#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the level objects: pickups, blocks, springs, scenery and effects.
void RegisterObjectTypes(Registry& registry);

}  // namespace kelp
