/*
 * Adds animator triggers and a falling death to EnemyAI, calling the base version first in Start,
 * HitEvent and Dead; OnRespawn turns on the collision handling that Dead turned off.
 */
#include "game/enemies/monster_simple_ai.h"

#include "engine/core/game_object.h"
#include "engine/render/animator.h"
#include "game/movement/controller2d.h"

namespace kelp {

void MonsterSimpleAI::Start() {
    EnemyAI::Start();
    if (!animator) animator = gameObject().GetComponentInChildren<Animator>();
}

void MonsterSimpleAI::HitEvent() {
    EnemyAI::HitEvent();
    // Tested after the base handler, so a hit that kills is seen in the same call; the death
    // trigger then fires before the hit trigger.
    if (isDead) Dead();
    FireTrigger(animator.get(), hitEventName);
}

void MonsterSimpleAI::Dead() {
    EnemyAI::Dead();
    FireTrigger(animator.get(), deadEventName);
    // A hop, then through the floor: the mover no longer collides.
    velocity = {0, 5, 0};
    if (controller) controller->HandlePhysic = false;
}

void MonsterSimpleAI::OnRespawn() {
    if (controller) controller->HandlePhysic = true;
}

void MonsterSimpleAI::Register(Registry& r) {
    r.Register<MonsterSimpleAI, EnemyAI>("MonsterSimpleAI")
        .field("animator", &MonsterSimpleAI::animator)
        .field("hitEventName", &MonsterSimpleAI::hitEventName)
        .field("deadEventName", &MonsterSimpleAI::deadEventName);
}

}  // namespace kelp
