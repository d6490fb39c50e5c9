#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the menu scene's components: panels, world and level buttons, the start screen's
/// probe and the developer tools.
void RegisterMenuTypes(Registry& registry);

}  // namespace kelp
