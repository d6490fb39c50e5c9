#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers every component type of the engine and the game (once per registry), and names the
/// game's object layers.
void RegisterGameTypes(Registry& registry = Registry::Global());

}  // namespace kelp
