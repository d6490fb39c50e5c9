/*
 * Runs a boss that walks at the player and strikes at close range. Play sets moving, which gates
 * both the walk and the strike in Update; a strike starts Attack for the blow and IdleDelay for
 * the pause, which clears moving for a while. Touch damage goes separately through TouchPlayer.
 * TakeDamage counts the hits and, on the last one, shuts the boss down and finishes the level.
 */
#include "game/enemies/boss_1.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/animator.h"
#include "game/enemies/boss_rules.h"
#include "game/enemies/health_bar_enemy.h"
#include "game/flow/game_context.h"
#include "game/flow/sound_manager.h"
#include "game/movement/player.h"

namespace kelp {

void BOSS_1::Start() {
    if (!rig) rig = GetComponent<Rigidbody2D>();
    if (!anim) anim = gameObject().GetComponentInChildren<Animator>();
    if (!player) player = FindLevelPlayer(engine());
    if (HealthBarEnemy* bar = HealthBar.get()) bar->maxHealth = bar->currentHealth = health;
    // The scale set in the level is taken as facing left, so the boss has to be placed that way.
    // With 1.5 here, facing right is -1.5.
    x = transform().localScale.x;
    CheckBossLevelData(*this, damagePerHit);
}

void BOSS_1::Play() {
    moving = true;
}

Vec2 BOSS_1::StrikeCentre() const {
    const GameObject* c = centerPoint.get();
    return (c ? c->transform().position() : transform().position()).xy();
}

// Asked twice per strike: by Update to begin it and by Attack to decide whether it lands.
bool BOSS_1::PlayerInStrikeCircle() {
    return PhysicsWorld::Of(engine()).OverlapCircle(StrikeCentre(), attackZone, playerLayer) !=
           nullptr;
}

void BOSS_1::Update() {
    Player* p = player.get();
    if (isDead || (p && p->isFinish)) return;
    const float dt = engine().time().deltaTime;
    if (moving) {
        PhysicsWorld& world = PhysicsWorld::Of(engine());
        Vec3 pos = transform().position();
        const Vec2 eye{pos.x, pos.y + 0.5f};
        // The left ray goes first and the right one is cast only if it misses, so left wins when
        // both would hit. If both miss, the boss stands still and keeps its facing.
        hit = world.Raycast(eye, {-1, 0}, distanceDetectPlayer, playerLayer);
        if (hit.collider) {
            pos.x -= speed * dt;
            transform().localScale.x = x;
        } else {
            hit = world.Raycast(eye, {1, 0}, distanceDetectPlayer, playerLayer);
            if (hit.collider) {
                transform().localScale.x = -x;
                pos.x += speed * dt;
            }
        }
        transform().SetPosition(pos);
    }
    if (moving && PlayerInStrikeCircle()) {
        StartRoutine(Attack());
        // The pause of one to three seconds stops the walk and holds back the next strike until
        // moving is set again.
        StartRoutine(IdleDelay(1, 3));
    }
    // hit keeps the last ray's result while the boss pauses, so moving must be tested too or the
    // walk animation would run on the spot.
    if (Animator* a = anim.get()) a->SetBool("walk", moving && hit.collider != nullptr);
}

Routine BOSS_1::Attack() {
    if (Animator* a = anim.get()) a->SetTrigger("attack");
    co_await WaitSeconds{delayHit};
    // The blow falls delayHit seconds after the animation starts, and a player who has left the
    // circle by then is unhurt.
    if (!PlayerInStrikeCircle()) co_return;
    if (Player* p = player.get()) p->TakeDamage(givePlayerDamage, Vec2{0, 3}, &gameObject());
}

Routine BOSS_1::IdleDelay(float min, float max) {
    moving = false;
    co_await WaitSeconds{GameplayRandom(engine()).Range(min, max)};
    moving = true;
}

void BOSS_1::OnTriggerStay(Collider& other) {
    // nextDamage is passed by address, so the touch timing can be kept in this boss between calls.
    TouchPlayer(
        *this, other,
        {DamageToPlayer, rateDamage, pushPlayer, &nextDamage, canBeKillOnHead, damagePerHit});
}

// The damage passed in is ignored; each hit costs damagePerHit. With health 100 and 30 per hit the
// values run 70, 40, 10, -20, so the fourth hit kills. A damagePerHit of 0 would never end the
// fight.
void BOSS_1::TakeDamage(float, Vec2, GameObject*) {
    if (isDead) return;
    Animator* a = anim.get();
    if (a) a->SetTrigger("hit");
    health -= damagePerHit;
    isDead = health <= 0;
    if (HealthBarEnemy* bar = HealthBar.get()) bar->currentHealth = health;
    // Everything below runs once, on the killing hit, because isDead turns later calls away at the
    // top.
    if (!isDead) return;
    SoundManager::PlaySfx(engine(), deadSound);
    if (a) {
        a->SetTrigger("die");
        a->SetBool("isDead", true);
    }
    if (HealthBarEnemy* bar = HealthBar.get()) bar->gameObject().SetActive(false);
    SwitchOffBossColliders(gameObject());
    if (Rigidbody2D* body = rig.get()) {
        // Kinematic and without velocity, the body stays where it died instead of falling.
        body->isKinematic = true;
        body->velocity = {0, 0};
    }
    FinishLevelForBoss(engine());
}

void BOSS_1::Register(Registry& r) {
    r.Register<BOSS_1>("BOSS_1")
        .field("speed", &BOSS_1::speed)
        .field("rig", &BOSS_1::rig)
        .field("anim", &BOSS_1::anim)
        .field("player", &BOSS_1::player)
        .field("health", &BOSS_1::health)
        .field("damagePerHit", &BOSS_1::damagePerHit)
        .field("deadSound", &BOSS_1::deadSound)
        .field("HealthBar", &BOSS_1::HealthBar)
        .field("distanceDetectPlayer", &BOSS_1::distanceDetectPlayer)
        .maskField("playerLayer", &BOSS_1::playerLayer)
        .field("centerPoint", &BOSS_1::centerPoint)
        .field("attackZone", &BOSS_1::attackZone)
        .field("givePlayerDamage", &BOSS_1::givePlayerDamage)
        .field("delayHit", &BOSS_1::delayHit)
        .field("DamageToPlayer", &BOSS_1::DamageToPlayer)
        .field("rateDamage", &BOSS_1::rateDamage)
        .field("pushPlayer", &BOSS_1::pushPlayer)
        .field("nextDamage", &BOSS_1::nextDamage)
        .field("canBeKillOnHead", &BOSS_1::canBeKillOnHead)
        .field("moving", &BOSS_1::moving)
        .field("x", &BOSS_1::x)
        .field("isDead", &BOSS_1::isDead)
        .op("Play", &BOSS_1::Play);
}

}  // namespace kelp
