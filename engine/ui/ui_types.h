#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the UI components: layout, panels, images, texts, buttons, key-driven panels,
/// toasts, the event system.
void RegisterUiTypes(Registry& registry);

}  // namespace kelp
