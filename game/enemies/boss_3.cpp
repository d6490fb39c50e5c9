/*
 * Runs a flying boss with three modes, chosen in Update by two flags: attack dives at the player,
 * backup retreats to a waypoint, and neither means patrol. Play starts the AttackCo timer, which
 * sets attack; reaching the player or taking a hit calls BackUp, and the end of the retreat starts
 * the next timer. Touch damage comes from OnTriggerStay, not from the dive code.
 */
#include "game/enemies/boss_3.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/animator.h"
#include "game/enemies/boss_rules.h"
#include "game/enemies/health_bar_enemy.h"
#include "game/flow/game_context.h"
#include "game/flow/sound_manager.h"
#include "game/movement/player.h"

namespace kelp {

// Draws evenly among the waypoints that are set, or returns null when there are none. The same
// point can come up twice in a row.
GameObject* BOSS_3::RandomWaypoint() {
    // Only the set entries: a missing one would be read out of range or as nothing.
    std::vector<GameObject*> set;
    for (const Ref<GameObject>& p : PointBackUps)
        if (GameObject* o = p.get()) set.push_back(o);
    if (set.empty()) return nullptr;
    const int pick = GameplayRandom(engine()).Range(0, static_cast<int>(set.size()));
    return set[static_cast<std::size_t>(pick)];
}

// An unset point means the start position, so Start must store startPosition_ before Update runs.
Vec3 BOSS_3::PointOf(const Ref<GameObject>& point) const {
    const GameObject* o = point.get();
    return o ? o->transform().position() : startPosition_;
}

void BOSS_3::Start() {
    if (!rig) rig = GetComponent<Rigidbody2D>();
    if (!anim) anim = gameObject().GetComponentInChildren<Animator>();
    if (!player) player = FindLevelPlayer(engine());
    if (HealthBarEnemy* bar = HealthBar.get()) bar->maxHealth = bar->currentHealth = health;
    startPosition_ = transform().position();
    currentPatrolPoint = RandomWaypoint();
    if (!currentPatrolPoint)
        log::Error(
            "Level data error: flying boss \"{}\" has no waypoint in PointBackUps; it "
            "holds its start point",
            gameObject().name);
    // Equal values keep the first Update from seeing a sideways move that never happened.
    oldPos = currentPos = transform().position().x;
    CheckBossLevelData(*this, damagePerHit);
}

void BOSS_3::Play() {
    played_ = true;
    StartRoutine(AttackCo());
}

Routine BOSS_3::AttackCo() {
    // Counts the timers still waiting, so Update can tell whether a dive is already on its way. It
    // drops back before attack is set.
    ++divesWaiting_;
    co_await WaitSeconds{GameplayRandom(engine()).Range(attackMin, attackMax)};
    --divesWaiting_;
    attack = true;
    SoundManager::PlaySfx(engine(), attackSound);
}

void BOSS_3::BackUp() {
    // Clearing attack matters because Update tests it first; left set, it would keep the retreat
    // from running.
    attack = false;
    backup = true;
    pointBackUp = RandomWaypoint();
}

void BOSS_3::Update() {
    if (isDead) return;
    const float dt = engine().time().deltaTime;
    Vec3 pos = transform().position();
    if (attack) {
        if (Player* p = player.get()) {
            // Read anew each frame, so the dive follows a moving player.
            const Vec3 target = p->transform().position();
            pos = MoveTowardInPlane(pos, target, speedAttack * dt);
            transform().SetPosition(pos);
            if (PlaneDistance(pos, target) < 0.1f) BackUp();
        } else {
            BackUp();  // nobody to dive at
        }
    } else if (backup) {
        const Vec3 target = PointOf(pointBackUp);
        // The retreat is four times as fast as the patrol: with speedFly 3 it flies 6 units a
        // second against 1.5.
        pos = MoveTowardInPlane(pos, target, 2 * speedFly * dt);
        transform().SetPosition(pos);
        if (PlaneDistance(pos, target) < 0.1f) {
            backup = false;
            // The next dive is timed only in a started fight, and only when none waits already
            // (a hit while patrolling would otherwise add a second timer).
            if (played_ && divesWaiting_ == 0) StartRoutine(AttackCo());
        }
    } else {
        const Vec3 target = PointOf(currentPatrolPoint);
        pos = MoveTowardInPlane(pos, target, 0.5f * speedFly * dt);
        transform().SetPosition(pos);
        // Without a waypoint there is nothing to redraw, and the boss keeps holding its start
        // point.
        if (PlaneDistance(pos, target) < 0.1f && currentPatrolPoint)
            currentPatrolPoint = RandomWaypoint();
    }
    currentPos = transform().position().x;
    // A positive x scale faces left. A purely vertical move leaves the facing alone, and the scale
    // is replaced outright rather than having its sign flipped.
    if (currentPos < oldPos)
        transform().localScale = {1, 1, 1};
    else if (currentPos > oldPos)
        transform().localScale = {-1, 1, 1};
    oldPos = currentPos;
}

void BOSS_3::OnTriggerStay(Collider& other) {
    TouchPlayer(
        *this, other,
        {DamageToPlayer, rateDamage, pushPlayer, &nextDamage, canBeKillOnHead, damagePerHit});
}

void BOSS_3::TakeDamage(float, Vec2, GameObject*) {
    if (isDead) return;
    // Hits cost a fixed damagePerHit whatever the arguments say: from 100 at 10 each, the tenth
    // hit brings health to 0 and kills.
    health -= damagePerHit;
    isDead = health <= 0;
    if (HealthBarEnemy* bar = HealthBar.get()) bar->currentHealth = health;
    if (isDead) {
        SoundManager::PlaySfx(engine(), deadSound);
        if (Animator* a = anim.get()) a->SetTrigger("Dead");
        if (HealthBarEnemy* bar = HealthBar.get()) bar->gameObject().SetActive(false);
        SwitchOffBossColliders(gameObject());
        if (Rigidbody2D* body = rig.get()) {
            // Unlike a kinematic body, this one answers to forces, so the push throws the dead
            // boss upward and physics takes over from there.
            body->isKinematic = false;
            body->AddForce({0, 200});
        }
        FinishLevelForBoss(engine());
    }
    // A hit breaks off a dive and sends the boss to a waypoint. A timer already waiting keeps
    // running and can start the next dive in the middle of the retreat. After the killing hit this
    // moves nothing, because Update returns on isDead.
    BackUp();
}

// played_, divesWaiting_ and startPosition_ are not registered: they are bookkeeping that Start,
// Play and AttackCo set while the game runs.
void BOSS_3::Register(Registry& r) {
    r.Register<BOSS_3>("BOSS_3")
        .field("anim", &BOSS_3::anim)
        .field("health", &BOSS_3::health)
        .field("damagePerHit", &BOSS_3::damagePerHit)
        .field("attackSound", &BOSS_3::attackSound)
        .field("deadSound", &BOSS_3::deadSound)
        .field("HealthBar", &BOSS_3::HealthBar)
        .field("speedFly", &BOSS_3::speedFly)
        .field("speedAttack", &BOSS_3::speedAttack)
        .field("attackMin", &BOSS_3::attackMin)
        .field("attackMax", &BOSS_3::attackMax)
        .field("PointBackUps", &BOSS_3::PointBackUps)
        .field("pointBackUp", &BOSS_3::pointBackUp)
        .field("currentPatrolPoint", &BOSS_3::currentPatrolPoint)
        .field("player", &BOSS_3::player)
        .field("attack", &BOSS_3::attack)
        .field("backup", &BOSS_3::backup)
        .field("oldPos", &BOSS_3::oldPos)
        .field("currentPos", &BOSS_3::currentPos)
        .field("isDead", &BOSS_3::isDead)
        .field("rig", &BOSS_3::rig)
        .field("DamageToPlayer", &BOSS_3::DamageToPlayer)
        .field("rateDamage", &BOSS_3::rateDamage)
        .field("pushPlayer", &BOSS_3::pushPlayer)
        .field("nextDamage", &BOSS_3::nextDamage)
        .field("canBeKillOnHead", &BOSS_3::canBeKillOnHead)
        .op("Play", &BOSS_3::Play)
        .op("BackUp", &BOSS_3::BackUp);
}

}  // namespace kelp
