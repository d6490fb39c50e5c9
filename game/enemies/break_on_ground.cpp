/*
 * Tests each object that enters the trigger against a layer mask, and on a match spawns the effect
 * and destroys its own object.
 */
#include "game/enemies/break_on_ground.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"

namespace kelp {

void BreakOnGround::OnTriggerEnter(Collider& other) {
    // Touching two ground colliders before removal must not spawn the effect twice.
    if (gameObject().markedForRemoval()) return;
    if (!(groundLayer & (1u << other.gameObject().layer))) return;
    if (BreakFx) engine().Spawn(BreakFx, transform().position());
    engine().Destroy(&gameObject());
}

void BreakOnGround::Register(Registry& r) {
    r.Register<BreakOnGround>("BreakOnGround")
        .maskField("groundLayer", &BreakOnGround::groundLayer)
        .field("BreakFx", &BreakOnGround::BreakFx);
}

}  // namespace kelp
