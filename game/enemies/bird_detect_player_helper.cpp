/*
 * Turns the player's entry into a trigger area into the start of a bird's chase. Start finds the
 * bird, and OnTriggerEnter sets the flag that BirdAI::LateUpdate reads.
 */
#include "game/enemies/bird_detect_player_helper.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/enemies/bird_ai.h"
#include "game/movement/player.h"

namespace kelp {

void BirdDetectPlayerHelper::Start() {
    if (!bird)
        if (GameObject* group = gameObject().parent())
            bird = group->GetComponentInChildren<BirdAI>(true);
    if (!bird) log::Error("Level data error: bird detector \"{}\" has no bird", gameObject().name);
}

void BirdDetectPlayerHelper::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().GetComponent<Player>()) return;
    BirdAI* b = bird.get();
    // Checked on entry only, and nothing here clears the flag: the chase goes on after the player
    // leaves the area.
    if (b && !b->isDead && b->chasePlayer) b->isChasing = true;
}

void BirdDetectPlayerHelper::Register(Registry& r) {
    r.Register<BirdDetectPlayerHelper>("BirdDetectPlayerHelper")
        .field("bird", &BirdDetectPlayerHelper::bird);
}

}  // namespace kelp
