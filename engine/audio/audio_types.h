#pragma once
#include "engine/core/type_registry.h"

namespace kelp {

/// Registers the audio components.
void RegisterAudioTypes(Registry& registry);

}  // namespace kelp
