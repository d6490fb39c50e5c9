/*
 * Runs a debris piece on two countdowns that start together. Start launches it with a random
 * velocity and spin and turns its collider off. Update turns the collider on when delayToCollision
 * runs out, and once timeToLive has run out it fades the sprite each frame until the object is
 * destroyed.
 */
#include "game/objects/block_destroy_effect.h"

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/flow/game_context.h"

namespace kelp {

void BlockDestroyEffect::Start() {
    rig = GetComponent<Rigidbody2D>();
    rend = GetComponent<SpriteRenderer>();
    col = GetComponent<BoxCollider2D>();
    if (col) col->SetEnabled(false);
    if (rend) color = rend->color;
    // All three values are drawn even without a Rigidbody2D, so a piece uses up the same share of
    // the gameplay random stream either way.
    RandomStream& random = GameplayRandom(engine());
    float x = random.Range(forceMin.x, forceMax.x);
    float y = random.Range(forceMin.y, forceMax.y);
    // The range is entirely positive, so all pieces spin in the same direction, at different
    // rates.
    float torque = static_cast<float>(random.Range(100, 1000));
    if (rig) {
        rig->velocity = {x, y};
        rig->AddTorque(torque);
    }
}

void BlockDestroyEffect::Update() {
    const float dt = engine().time().deltaTime;
    timeToLive -= dt;
    delayToCollision -= dt;
    // The enabled test limits the switch to one frame, though the countdown keeps falling below
    // zero.
    if (delayToCollision <= 0 && col && !col->enabled()) col->SetEnabled(true);
    if (timeToLive > 0) return;
    // A fixed share per frame, not per second: the fade follows the frame rate.
    alpha = alpha + (0 - alpha) * 0.05f;
    color.a = alpha;
    if (rend) rend->color = color;
    // Each fading frame keeps 95% of alpha, which never quite reaches 0, hence the cut-off. From 1
    // it drops below 0.05 on the 59th frame, about one second at 60 frames per second.
    if (alpha < 0.05f) engine().Destroy(&gameObject());
}

void BlockDestroyEffect::Register(Registry& r) {
    r.Register<BlockDestroyEffect>("BlockDestroyEffect")
        .field("forceMin", &BlockDestroyEffect::forceMin)
        .field("forceMax", &BlockDestroyEffect::forceMax)
        .field("timeToLive", &BlockDestroyEffect::timeToLive)
        .field("delayToCollision", &BlockDestroyEffect::delayToCollision);
}

}  // namespace kelp
