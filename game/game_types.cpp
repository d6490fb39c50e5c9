/*
 * Gathers the registration of the engine's and the game's component types into one call that can
 * be repeated on the same registry.
 */
#include "game/game_types.h"

#include "engine/audio/audio_types.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui_types.h"
#include "game/accounts/accounts_types.h"
#include "game/ads/ads_types.h"
#include "game/combat/combat_types.h"
#include "game/enemies/enemies_types.h"
#include "game/flow/flow_types.h"
#include "game/game_layers.h"
#include "game/menus/menus_types.h"
#include "game/movement/movement_types.h"
#include "game/objects/objects_types.h"

namespace kelp {

void RegisterGameTypes(Registry& registry) {
    DefineGameLayers();
    // Finding GameManager is taken as proof that the whole list below has run. The layers are
    // named before this test, so they are defined even when the registry is already filled.
    if (registry.Find("GameManager")) return;
    RegisterPhysicsTypes(registry);
    RegisterAudioTypes(registry);
    RegisterRenderTypes(registry);
    RegisterUiTypes(registry);
    RegisterFlowTypes(registry);
    RegisterCombatTypes(registry);
    RegisterMovementTypes(registry);
    RegisterEnemyTypes(registry);
    RegisterObjectTypes(registry);
    RegisterAccountTypes(registry);
    RegisterAdTypes(registry);
    RegisterMenuTypes(registry);
}

}  // namespace kelp
