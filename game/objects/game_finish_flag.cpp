#include "game/objects/game_finish_flag.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/flow/game_manager.h"
#include "game/movement/player.h"

namespace kelp {

void GameFinishFlag::OnTriggerEnter(Collider& other) {
    if (other.gameObject().GetComponent<Player>() && GameManager::Instance(engine()))
        GameManager::Instance(engine())->GameFinish();
}

}  // namespace kelp
