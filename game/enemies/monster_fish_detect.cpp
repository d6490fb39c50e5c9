/*
 * Settles in Start which fish to wake, then answers the first entry of an object tagged "Player"
 * by calling that fish's Attack and removing itself.
 */
#include "game/enemies/monster_fish_detect.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/enemies/monster_fish.h"

namespace kelp {

void MonsterFishDetect::Start() {
    if (!monster)
        if (GameObject* group = gameObject().parent())
            monster = group->GetComponentInChildren<MonsterFish>(true);
    if (!monster)
        log::Error("Level data error: fish detector \"{}\" has no fish", gameObject().name);
}

void MonsterFishDetect::OnTriggerEnter(Collider& other) {
    // Guards against a second entry before the removal takes effect: another Attack would add the
    // fish's turn twice and start a second leap routine.
    if (other.gameObject().tag != "Player" || gameObject().markedForRemoval()) return;
    if (MonsterFish* fish = monster.get()) fish->Attack();
    engine().Destroy(&gameObject());
}

void MonsterFishDetect::Register(Registry& r) {
    r.Register<MonsterFishDetect>("MonsterFishDetect")
        .field("monster", &MonsterFishDetect::monster);
}

}  // namespace kelp
