#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the in-app purchase components.
void RegisterPurchaseTypes(Registry& registry);

}  // namespace kelp
