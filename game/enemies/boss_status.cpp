/*
 * Scans the engine's objects and copies name, health and death flag out of each boss component, so
 * the result is a snapshot that later damage does not change.
 */
#include "game/enemies/boss_status.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/enemies/boss_1.h"
#include "game/enemies/boss_2.h"
#include "game/enemies/boss_3.h"

namespace kelp {

std::vector<BossStatus> BossesOf(Engine& engine) {
    std::vector<BossStatus> out;
    for (GameObject* o : engine.AllObjects()) {
        // Objects already waiting for removal are not reported.
        if (o->markedForRemoval()) continue;
        if (auto* b = o->GetComponent<BOSS_1>()) out.push_back({o->name, b->health, b->isDead});
        if (auto* b = o->GetComponent<BOSS_2>()) out.push_back({o->name, b->health, b->isDead});
        if (auto* b = o->GetComponent<BOSS_3>()) out.push_back({o->name, b->health, b->isDead});
    }
    return out;
}

}  // namespace kelp
