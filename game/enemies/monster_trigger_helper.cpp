/*
 * Drives a list of monsters on and off from three events: start, a respawn at this checkpoint and
 * a Player entering the trigger. Start and the respawn callback both go through SwitchOffAfter,
 * while entry switches the list on at once.
 */
#include "game/enemies/monster_trigger_helper.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/movement/player.h"

namespace kelp {
namespace {

constexpr float kSwitchOffDelay = 0.1f;

}  // namespace

void MonsterTriggerHelper::Start() {
    StartRoutine(SwitchOffAfter(kSwitchOffDelay));
}

Routine MonsterTriggerHelper::SwitchOffAfter(float delay) {
    co_await WaitSeconds{delay};
    for (const Ref<GameObject>& m : Monsters)
        if (GameObject* o = m.get()) o->SetActive(false);
}

void MonsterTriggerHelper::OnTriggerEnter(Collider& other) {
    // Anything without a Player, such as a shot or another monster, leaves the group as it is.
    if (!other.gameObject().GetComponent<Player>()) return;
    for (const Ref<GameObject>& m : Monsters)
        if (GameObject* o = m.get()) o->SetActive(true);
}

void MonsterTriggerHelper::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    StartRoutine(SwitchOffAfter(kSwitchOffDelay));
}

void MonsterTriggerHelper::Register(Registry& r) {
    r.Register<MonsterTriggerHelper>("MonsterTriggerHelper")
        .field("Monsters", &MonsterTriggerHelper::Monsters);
}

}  // namespace kelp
