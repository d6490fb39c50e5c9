/*
 * Adds a chase to the common enemy behaviour. While isChasing and isPlaying both hold, LateUpdate
 * moves the transform itself; otherwise the base class moves the bird. Death and respawn both end
 * the chase, and respawn also undoes the gravity and controller changes that death made.
 */
#include "game/enemies/bird_ai.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/animator.h"
#include "game/flow/game_manager.h"
#include "game/movement/controller2d.h"
#include "game/movement/player.h"

namespace kelp {

void BirdAI::Start() {
    EnemyAI::Start();
    if (!animator) animator = gameObject().GetComponentInChildren<Animator>();
}

void BirdAI::LateUpdate() {
    if (!isChasing || !isPlaying) {
        EnemyAI::LateUpdate();
        return;
    }
    GameManager* gm = GameManager::Instance(engine());
    Player* player = gm ? AsPlayer(gm->Player.get()) : nullptr;
    if (!player) return;

    Vec3 at = transform().position();
    const Vec3 p = player->transform().position();
    // Measured to the player's own position, not to the aim point above it, so the bird may stop
    // before reaching that point.
    if ((at.xy() - p.xy()).Length() <= finishDistance) return;

    // Straight at the point above the player, never past it; walls do not stop a chase.
    const Vec2 target{p.x, p.y + offsetPlayerY};
    const Vec2 toTarget = target - at.xy();
    const float left = toTarget.Length();
    const float step = chaseSpeed * engine().time().deltaTime;
    // Clamps the last step so the bird lands on the target instead of overshooting. With 3 units
    // left and a step of 0.06 it covers 0.02 of the way; the zero test keeps the division defined.
    const Vec2 next = left <= step || left == 0 ? target : at.xy() + toTarget * (step / left);
    at.x = next.x;
    at.y = next.y;
    transform().SetPosition(at);

    // A positive x scale faces left.
    _directionFace = at.x > p.x ? 1.0f : -1.0f;
    Vec3& s = transform().localScale;
    // fabs drops the old sign but keeps the size, so a scale of -2 becomes 2 or -2.
    s.x = _directionFace * std::fabs(s.x);
}

void BirdAI::HitEvent() {
    EnemyAI::HitEvent();
    if (isDead) Dead();
    FireTrigger(animator.get(), hitEventName);
}

void BirdAI::Dead() {
    FireTrigger(animator.get(), deadEventName);
    EnemyAI::Dead();
    // Clearing the chase hands movement back to the base class, where the new gravity and upward
    // velocity belong.
    isChasing = false;
    gravity = 35;
    velocity = {0, 7, 0};
    if (controller) controller->HandlePhysic = false;
}

void BirdAI::OnRespawn() {
    gravity = 0;
    isChasing = false;
    if (controller) controller->HandlePhysic = true;
}

void BirdAI::Register(Registry& r) {
    r.Register<BirdAI, EnemyAI>("BirdAI")
        .field("chasePlayer", &BirdAI::chasePlayer)
        .field("chaseSpeed", &BirdAI::chaseSpeed)
        .field("offsetPlayerY", &BirdAI::offsetPlayerY)
        .field("finishDistance", &BirdAI::finishDistance)
        .field("animator", &BirdAI::animator)
        .field("hitEventName", &BirdAI::hitEventName)
        .field("deadEventName", &BirdAI::deadEventName);
}

}  // namespace kelp
