/*
 * Passes one registry through the static Register of each level object type, so that a single call
 * makes all of them known to it.
 */
#include "game/objects/objects_types.h"

#include "game/objects/block.h"
#include "game/objects/block_destroy_effect.h"
#include "game/objects/coin.h"
#include "game/objects/effects.h"
#include "game/objects/floating_text.h"
#include "game/objects/game_finish_flag.h"
#include "game/objects/give_bullet.h"
#include "game/objects/give_health.h"
#include "game/objects/item_add_point.h"
#include "game/objects/spawn_item.h"
#include "game/objects/spring.h"

namespace kelp {

// A new object type needs both its include above and a call here; without the call this function
// leaves it unregistered.
void RegisterObjectTypes(Registry& r) {
    FloatingText::Register(r);
    AutoDestroy::Register(r);
    FollowObject::Register(r);
    CameraFadeInEffect::Register(r);
    S_Parallax::Register(r);
    GameFinishFlag::Register(r);
    WaterScrollingEffect::Register(r);
    BackGroundController::Register(r);
    RayCastCheckCollision::Register(r);
    Coin::Register(r);
    GiveBullet::Register(r);
    GiveHealth::Register(r);
    ItemAddPoint::Register(r);
    SpawnItem::Register(r);
    Block::Register(r);
    BlockDestroyEffect::Register(r);
    Spring::Register(r);
}

}  // namespace kelp
