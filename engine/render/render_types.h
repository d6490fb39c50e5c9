#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the rendering components (sprite renderer, animator).
void RegisterRenderTypes(Registry& registry);

}  // namespace kelp
