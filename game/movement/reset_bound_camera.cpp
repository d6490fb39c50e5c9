/*
 * Hands the zone's own position to the camera as its new _min when an object with a Player
 * component enters, then switches the zone off.
 */
#include "game/movement/reset_bound_camera.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/movement/camera_follow.h"
#include "game/movement/player.h"

namespace kelp {

void ResetBoundCamera::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().GetComponent<Player>()) return;
    if (CameraFollow* cam = engine().FindObjectOfType<CameraFollow>())
        cam->_min = transform().position().xy();
    else
        log::Error("Level data error: ResetBoundCamera \"{}\" found no CameraFollow",
                   gameObject().name);
    // Deactivating the object is what makes the zone one-shot; it happens even when no camera was
    // found.
    gameObject().SetActive(false);
}

void ResetBoundCamera::Register(Registry& r) {
    r.Register<ResetBoundCamera>("ResetBoundCamera");
}

}  // namespace kelp
