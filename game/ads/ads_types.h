#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the ad components.
void RegisterAdTypes(Registry& registry);

}  // namespace kelp
