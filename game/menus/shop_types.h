#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the shop, conversion and top-up components of the menu scene.
void RegisterShopTypes(Registry& registry);

}  // namespace kelp
