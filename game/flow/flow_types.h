#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the game-flow components: managers, checkpoints, menus and sound.
void RegisterFlowTypes(Registry& registry);

}  // namespace kelp
