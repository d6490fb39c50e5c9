/*
 * Gathers the registration of the shared combat components into one call on the registry.
 */
#include "game/combat/combat_types.h"

#include "game/combat/kill_player_on_touch.h"
#include "game/combat/projectile.h"

namespace kelp {

void RegisterCombatTypes(Registry& r) {
    Projectile::Register(r);
    KillPlayerOnTouch::Register(r);
}

}  // namespace kelp
