#include "game/movement/movement_types.h"

#include "game/movement/camera_follow.h"
#include "game/movement/player.h"
#include "game/movement/range_attack.h"

namespace kelp {

void RegisterMovementTypes(Registry& r) {
    Player::Register(r);
    CameraFollow::Register(r);
    RangeAttack::Register(r);
}

}  // namespace kelp
