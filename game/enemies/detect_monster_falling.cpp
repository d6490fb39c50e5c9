/*
 * Finds the hanging body once in Start, then makes it non-kinematic when the player's object
 * enters, which hands it over to physics.
 */
#include "game/enemies/detect_monster_falling.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody2d.h"
#include "game/enemies/monster_iv.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void DetectMonsterFalling::Start() {
    // A body set in the level data wins; the search through the parent's tree runs only without
    // one.
    if (!monsterIV)
        if (GameObject* group = gameObject().parent())
            if (MonsterIV* m = group->GetComponentInChildren<MonsterIV>(true))
                monsterIV = m->GetComponent<Rigidbody2D>();
    if (!monsterIV)
        log::Error("Level data error: falling-monster detector \"{}\" has no body",
                   gameObject().name);
}

void DetectMonsterFalling::OnTriggerEnter(Collider& other) {
    if (other.gameObject().tag != "Player") return;
    SoundManager::PlaySfx(engine(), soundShowUp);
    // A further entry sets the same value again, but the sound plays each time, even without a
    // body.
    if (Rigidbody2D* body = monsterIV.get()) body->isKinematic = false;
}

void DetectMonsterFalling::Register(Registry& r) {
    r.Register<DetectMonsterFalling>("DetectMonsterFalling")
        .field("monsterIV", &DetectMonsterFalling::monsterIV)
        .field("soundShowUp", &DetectMonsterFalling::soundShowUp);
}

}  // namespace kelp
