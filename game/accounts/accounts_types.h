#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the account components.
void RegisterAccountTypes(Registry& registry);

}  // namespace kelp
