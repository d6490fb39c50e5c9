#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the rendering components (sprite and line renderers, animator, camera).
void RegisterRenderTypes(Registry& registry);

}  // namespace kelp
