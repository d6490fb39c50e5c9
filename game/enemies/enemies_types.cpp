#include "game/enemies/enemies_types.h"

#include "game/enemies/give_damage_to_player.h"
#include "game/enemies/kill_player_on_touch.h"
#include "game/enemies/pathed_projectile.h"
#include "game/enemies/pathed_projectile_spawner.h"
#include "game/enemies/projectile.h"
#include "game/enemies/simple_projectile.h"

namespace kelp {

void RegisterEnemyTypes(Registry& r) {
    Projectile::Register(r);
    SimpleProjectile::Register(r);
    PathedProjectile::Register(r);
    PathedProjectileSpawner::Register(r);
    GiveDamageToPlayer::Register(r);
    KillPlayerOnTouch::Register(r);
}

}  // namespace kelp
