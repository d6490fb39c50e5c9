/*
 * Gives the snail a shell stage between hurt and dead, on top of EnemyAI. HitEvent lets the base
 * handle the hit, then picks by the hits left: at 1 the snail withdraws and a timed routine later
 * restores it, otherwise a dead one goes to Dead. Dead and OnRespawn switch the mover's collision
 * handling off and on.
 */
#include "game/enemies/monster_snail.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/animator.h"
#include "game/flow/sound_manager.h"
#include "game/movement/controller2d.h"

namespace kelp {

void MonsterSnail::Start() {
    EnemyAI::Start();
    healthType = HealthType::HitToKill;
    if (!anim) anim = gameObject().GetComponentInChildren<Animator>();
}

void MonsterSnail::HitEvent() {
    EnemyAI::HitEvent();
    if (currentHitLeft == 1)
        GoIntoShell();
    else if (isDead)
        Dead();
}

void MonsterSnail::GoIntoShell() {
    if (Animator* a = anim.get()) a->SetBool("hit", true);
    isPlaying = false;
    SoundManager::PlaySfx(engine(), hurtSound, hurtSoundVolume);
    if (HurtEffect) engine().Spawn(HurtEffect, transform().position(), transform().rotation());
    StartRoutine(BackToAliveCo(timeBackToAlive));
}

Routine MonsterSnail::BackToAliveCo(float time) {
    // The push-back ends first and sets isPlaying again; isSocking keeps the snail still.
    isSocking = true;
    // With a time of 5 the snail lies still for 4 seconds, shakes for the last one, then comes
    // out.
    co_await WaitSeconds{time - 1};
    if (Animator* a = anim.get()) a->SetTrigger("shake");
    co_await WaitSeconds{1};
    if (Animator* a = anim.get()) a->SetBool("hit", false);
    isSocking = false;
    // A snail that recovers needs the full number of hits again.
    currentHitLeft = maxHitToKill;
}

void MonsterSnail::Dead() {
    StopAllRoutines();  // the shell routine must not bring a dead snail back
    EnemyAI::Dead();
    velocity = {0, 5, 0};
    if (controller) controller->HandlePhysic = false;
}

void MonsterSnail::OnRespawn() {
    if (Animator* a = anim.get()) a->SetBool("hit", false);
    if (controller) controller->HandlePhysic = true;
}

void MonsterSnail::Register(Registry& r) {
    r.Register<MonsterSnail, EnemyAI>("MonsterSnail")
        .field("anim", &MonsterSnail::anim)
        .field("timeBackToAlive", &MonsterSnail::timeBackToAlive);
}

}  // namespace kelp
