#include "game/combat/combat_types.h"

#include "game/combat/projectile.h"

namespace kelp {

void RegisterCombatTypes(Registry& r) {
    Projectile::Register(r);
}

}  // namespace kelp
