/*
 * Runs a boss that attacks on a timer and doesn't move. Play starts the Attack routine, which only
 * fires the animation trigger; the stone itself comes from ThrowStone, called separately. The loop
 * lasts while the game state is Playing, and TakeDamage finishes the level on the killing hit.
 */
#include "game/enemies/boss_2.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/animator.h"
#include "game/enemies/boss_rules.h"
#include "game/enemies/health_bar_enemy.h"
#include "game/flow/game_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void BOSS_2::Start() {
    if (!rig) rig = GetComponent<Rigidbody2D>();
    if (!anim) anim = gameObject().GetComponentInChildren<Animator>();
    if (HealthBarEnemy* bar = HealthBar.get()) bar->maxHealth = bar->currentHealth = health;
    CheckBossLevelData(*this, damagePerHit);
}

float BOSS_2::NextDelay() {
    return GameplayRandom(engine()).Range(MinAttackTime, MaxAttackTime);
}

void BOSS_2::Play() {
    // The delay drawn here is the gap after the first attack, not a wait before it.
    StartRoutine(Attack(NextDelay()));
}

Routine BOSS_2::Attack(float delay) {
    // One routine that loops rather than one per attack: the same rhythm, nothing piling up.
    for (;;) {
        if (Animator* a = anim.get()) a->SetTrigger("Attack");
        co_await WaitSeconds{delay};
        GameManager* gm = GameManager::Instance(engine());
        // Checked after each wait, so no attack is triggered once play has stopped. The routine
        // then ends and doesn't resume by itself; it takes another Play.
        if (!gm || gm->State != GameManager::GameState::Playing) co_return;
        delay = NextDelay();
    }
}

void BOSS_2::ThrowStone() {
    // Without a stone template the attack animation still plays but nothing is thrown.
    if (!Stone) return;
    const GameObject* from = attackPoint.get();
    // The point is read at each throw, so stones follow an attackPoint that moves.
    engine().Spawn(Stone, (from ? from->transform() : transform()).position());
}

void BOSS_2::TakeDamage(float, Vec2, GameObject*) {
    if (isDead) return;
    // Each hit costs the same whatever the damage passed in: health 25 with 10 per hit goes 15, 5,
    // -5 and ends on the third.
    health -= damagePerHit;
    isDead = health <= 0;
    if (HealthBarEnemy* bar = HealthBar.get()) bar->currentHealth = health;
    if (!isDead) return;
    SoundManager::PlaySfx(engine(), deadSound);
    if (Animator* a = anim.get()) a->SetTrigger("Dead");
    if (HealthBarEnemy* bar = HealthBar.get()) bar->gameObject().SetActive(false);
    // Shuts down the body before the level is finished: colliders first, then physics, so that the
    // dead boss stays in place.
    SwitchOffBossColliders(gameObject());
    if (Rigidbody2D* body = rig.get()) {
        body->isKinematic = true;
        body->velocity = {0, 0};
    }
    FinishLevelForBoss(engine());
}

void BOSS_2::Register(Registry& r) {
    r.Register<BOSS_2>("BOSS_2")
        .field("anim", &BOSS_2::anim)
        .field("health", &BOSS_2::health)
        .field("damagePerHit", &BOSS_2::damagePerHit)
        .field("deadSound", &BOSS_2::deadSound)
        .field("HealthBar", &BOSS_2::HealthBar)
        .field("Stone", &BOSS_2::Stone)
        .field("attackPoint", &BOSS_2::attackPoint)
        .field("MinAttackTime", &BOSS_2::MinAttackTime)
        .field("MaxAttackTime", &BOSS_2::MaxAttackTime)
        .field("isDead", &BOSS_2::isDead)
        .field("rig", &BOSS_2::rig)
        .op("Play", &BOSS_2::Play)
        .op("ThrowStone", &BOSS_2::ThrowStone);
}

}  // namespace kelp
