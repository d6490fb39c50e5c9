/*
 * Registers the movement components with the type registry in a single call, by running each
 * component's own Register.
 */
#include "game/movement/movement_types.h"

#include "game/movement/camera_follow.h"
#include "game/movement/controller2d.h"
#include "game/movement/controller_input.h"
#include "game/movement/melee_attack.h"
#include "game/movement/path_definition.h"
#include "game/movement/platform_controller.h"
#include "game/movement/player.h"
#include "game/movement/range_attack.h"
#include "game/movement/raycast_controller.h"
#include "game/movement/reset_bound_camera.h"
#include "game/movement/simple_pathed_moving.h"

namespace kelp {

void RegisterMovementTypes(Registry& r) {
    RaycastController::Register(r);  // before the two that derive from it
    Controller2D::Register(r);
    // This Register adds RaycastController itself when the registry lacks it, so moving it ahead
    // of the base would register the base twice.
    PlatformController::Register(r);
    SimplePathedMoving::Register(r);
    PathDefinition::Register(r);
    Player::Register(r);
    CameraFollow::Register(r);
    ResetBoundCamera::Register(r);
    RangeAttack::Register(r);
    MeleeAttack::Register(r);
    ControllerInput::Register(r);
    // HealthBar is implemented beside Player in player.cpp.
    HealthBar::Register(r);
}

}  // namespace kelp
