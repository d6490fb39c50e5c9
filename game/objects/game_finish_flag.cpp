#include "game/objects/game_finish_flag.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/flow/game_manager.h"
#include "game/movement/player.h"

namespace kelp {

void GameFinishFlag::OnTriggerEnter(Collider& other) {
    // Each of the hero's colliders enters on its own: the level is won once, and only while
    // it is being played (not by a hero who has died already).
    GameManager* gm = GameManager::Instance(engine());
    if (gm && gm->State == GameManager::GameState::Playing &&
        other.gameObject().GetComponent<Player>())
        gm->GameFinish();
}

}  // namespace kelp
