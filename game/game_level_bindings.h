#pragma once
// What the game's level maps may say: the per-level values on the managers of the level rig,
// the camera that keeps inside the level's bounds, and the layers of the ground the map reader
// makes. Passed to InstallTiledScenes.
#include "engine/data/level_bindings.h"

namespace kelp {

tiled::LevelBindings GameLevelBindings();

}  // namespace kelp
