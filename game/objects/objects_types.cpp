#include "game/objects/objects_types.h"

#include "game/objects/effects.h"
#include "game/objects/floating_text.h"
#include "game/objects/game_finish_flag.h"

namespace kelp {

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
}

}  // namespace kelp
