/*
 * Throws a newly started object out at a random velocity and schedules its removal, all in Start.
 */
#include "game/objects/spawn_item.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody2d.h"
#include "game/flow/game_context.h"

namespace kelp {

void SpawnItem::Start() {
    rig = GetComponent<Rigidbody2D>();
    // x before y: a replay draws the same pair from the gameplay stream.
    float x = GameplayRandom(engine()).Range(minForce.x, maxForce.x);
    float y = GameplayRandom(engine()).Range(minForce.y, maxForce.y);
    // Both draws come before this check, so an item without a body takes the same draws from the
    // stream.
    if (rig)
        rig->velocity = {x, y};
    else
        log::Error("Level data error: spawned item \"{}\" has no Rigidbody2D", gameObject().name);
    // Reached without a body too, so such an item is also removed in time.
    engine().Destroy(&gameObject(), timeToLive);
}

void SpawnItem::Register(Registry& r) {
    r.Register<SpawnItem>("SpawnItem")
        .field("timeToLive", &SpawnItem::timeToLive)
        .field("minForce", &SpawnItem::minForce)
        .field("maxForce", &SpawnItem::maxForce);
}

}  // namespace kelp
