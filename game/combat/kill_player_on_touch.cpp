/*
 * Handles a trigger zone that removes what enters it, trying its cases in a fixed order:
 * everything, then the hero, then damageable objects. The hero dies through the LevelManager
 * rather than by being switched off.
 */
#include "game/combat/kill_player_on_touch.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/actors.h"
#include "game/flow/level_manager.h"

namespace kelp {

void KillPlayerOnTouch::OnTriggerEnter(Collider& other) {
    GameObject& o = other.gameObject();
    if (killAnything) {
        o.SetActive(false);
        return;
    }
    // Tested before killEnemies because the hero can take damage too and would otherwise be
    // switched off like an enemy. A hero not in play is left alone.
    if (IHero* player = o.GetComponent<IHero>()) {
        if (!player->IsPlaying()) return;
        if (LevelManager* lm = LevelManager::Instance(engine()))
            lm->KillPlayer();
        else
            log::Error("Level data error: KillPlayerOnTouch \"{}\" found no LevelManager",
                       gameObject().name);
        return;
    }
    if (killEnemies && o.GetComponent<ICanTakeDamage>()) o.SetActive(false);
}

void KillPlayerOnTouch::Register(Registry& r) {
    r.Register<KillPlayerOnTouch>("KillPlayerOnTouch")
        .field("killEnemies", &KillPlayerOnTouch::killEnemies)
        .field("killAnything", &KillPlayerOnTouch::killAnything);
}

}  // namespace kelp
