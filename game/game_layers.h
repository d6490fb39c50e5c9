#pragma once
// The game's object layers: levels name them in their data, queries mask them.

namespace kelp {

/// Names the game's layers (the same names at every call, so every engine of the process sees
/// one table).
void DefineGameLayers();

}  // namespace kelp
