#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the game-flow components: managers, checkpoints, menus, sound, and the
/// account and ad objects a level talks to.
void RegisterFlowTypes(Registry& registry);

}  // namespace kelp
