/*
 * Names the layer indices in use, leaving gaps at 3, 6 and 7. GameLevelBindings refers to some of
 * these names by text, so renaming one means changing both.
 */
#include "game/game_layers.h"

#include "engine/core/layers.h"

namespace kelp {

void DefineGameLayers() {
    Layers::Define(0, "Default");
    Layers::Define(1, "TransparentFX");
    Layers::Define(2, "Ignore Raycast");
    Layers::Define(4, "Water");
    Layers::Define(5, "UI");
    Layers::Define(8, "Ground");
    Layers::Define(9, "Player");
    Layers::Define(10, "Enemies");
    Layers::Define(11, "Platform");
    Layers::Define(12, "Item");
    Layers::Define(13, "Projectile");
    Layers::Define(14, "Trigger");
}

}  // namespace kelp
