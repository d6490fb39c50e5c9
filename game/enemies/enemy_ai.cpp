/*
 * Runs an enemy in two steps a frame: Update picks the direction and shoots, then LateUpdate turns
 * the direction into velocity and moves the Controller2D, whose collision flags the next Update
 * reads. A hit goes from TakeDamage through HitEvent to PushBack, which suspends acting during the
 * knock-back and then either calls Dead or lets the enemy act again. isDead is therefore set
 * before the death is carried out. A checkpoint respawn restores the place, scale and health that
 * Start took as the beginning.
 */
#include "game/enemies/enemy_ai.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/animator.h"
#include "game/combat/projectile.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"
#include "game/movement/controller2d.h"
#include "game/movement/player.h"
#include "game/objects/block.h"

namespace kelp {
namespace {

// Seconds between a hit and its outcome, so a killing hit pays its points only after this delay.
constexpr float kPushBackTime = 0.35f;
constexpr Color kPointsColor{1, 1, 1, 1};

}  // namespace

void EnemyAI::Start() {
    controller = GetComponent<Controller2D>();
    if (!controller)
        log::Error("Level data error: enemy \"{}\" has no Controller2D", gameObject().name);
    if (!PointSpawn) PointSpawn = gameObject().FindChild("Point Spawn");
    _direction = {-1, 0};
    // Remembered for the respawn. The scale set in the level belongs to facing left, since the
    // direction starts at (-1, 0) and both flip together from then on.
    const Vec3 p = transform().position();
    const Vec3 s = transform().localScale;
    _startPosition = {p.x, p.y};
    _startScale = {s.x, s.y};
    // The first shot also waits a full fireRate.
    _fireIn = fireRate;
    currentHealth = health;
    currentHitLeft = maxHitToKill;
    isPlaying = true;
    isSocking = false;
}

void EnemyAI::Update() {
    // A finished level stops its enemies for good; this frame still runs to its end.
    if (GameManager* gm = GameManager::Instance(engine());
        gm && gm->State == GameManager::GameState::Finish)
        SetEnabled(false);
    if (!isPlaying || isSocking) return;

    // Counts down only while the enemy acts; a push-back or stun pauses the reload.
    _fireIn -= engine().time().deltaTime;

    if (controller) {
        const CollisionInfo& c = controller->collisions;
        // Only a wall on the side it walks toward counts. Otherwise a wall still touching its back
        // after a turn would turn it round again.
        bool turn = (_direction.x > 0 && c.right) || (_direction.x < 0 && c.left);
        // Only an enemy on the ground turns for lack of ground: a falling one keeps its way.
        if (!turn && !ignoreCheckGroundAhead) turn = c.below && !c.isGrounedAhead;
        if (turn) {
            _direction = -_direction;
            transform().localScale.x = -transform().localScale.x;
        }
    }

    if (isUseProjectile) {
        // The first thing the ray meets decides: a wall in the way hides the player.
        const RaycastHit hit = PhysicsWorld::Of(engine()).Raycast(MuzzlePosition().xy(), _direction,
                                                                  detectDistance, shootableLayer);
        if (hit && hit.gameObject()->GetComponent<Player>()) FireProjectile();
    }
}

void EnemyAI::FireProjectile() {
    if (_fireIn > 0) return;
    // Restarted before the spawn, so a shot that fails to appear still costs the full wait.
    _fireIn = fireRate;
    GameObject* shot = engine().Spawn(projectile, MuzzlePosition());
    if (!shot) return;
    if (auto* p = shot->GetComponent<Projectile>()) {
        p->Initialize(&gameObject(), _direction, Vec2{0, 0});
    } else {
        log::Error("Level data error: the projectile of enemy \"{}\" has no Projectile",
                   gameObject().name);
    }
}

void EnemyAI::LateUpdate() {
    const float dt = engine().time().deltaTime;
    // A knocked-back, stunned or dead enemy keeps the speed it has.
    if (isPlaying && !isSocking) velocity.x = _direction.x * moveSpeed;
    // Gravity acts in every state, so a knocked-back or dead enemy still falls.
    velocity.y -= gravity * dt;
    if (!controller) return;
    controller->Move(velocity * dt);
    // Without this reset the fall speed would build up while standing. With gravity 35 and a frame
    // of 0.02 s, a grounded enemy starts each move at -0.7 instead of an ever larger value.
    if (controller->collisions.above || controller->collisions.below) velocity.y = 0;
}

void EnemyAI::TakeDamage(float damage, Vec2 force, GameObject* instigator) {
    // Hits during the final push-back are ignored, so one death is not started twice.
    if (isDead) return;
    pushForce = force;
    if (HurtEffect) engine().Spawn(HurtEffect, transform().position());
    if (healthType == HealthType::HealthAmount) {
        currentHealth -= damage;
        // Only marks the death; PushBack calls Dead later. With health 30, hits of 10 mark it on
        // the third.
        if (currentHealth <= 0) isDead = true;
    } else {
        currentHitLeft -= 1;
        if (currentHitLeft <= 0) isDead = true;
    }
    // A bump from below kills whatever is left.
    if (instigator && instigator->GetComponent<Block>()) isDead = true;
    HitEvent();
}

void EnemyAI::HitEvent() {
    SoundManager::PlaySfx(engine(), hurtSound, hurtSoundVolume);
    if (HurtEffect) engine().Spawn(HurtEffect, transform().position(), transform().rotation());
    // A new hit replaces the running push-back. An older one left waiting would end first and cut
    // the new knock-back short.
    StopAllRoutines();
    StartRoutine(PushBack(kPushBackTime));
}

Routine EnemyAI::PushBack(float delay) {
    isPlaying = false;
    // The push goes the way the player faces (its x scale is negative when facing left).
    float facing = 1;
    if (GameManager* gm = GameManager::Instance(engine()))
        if (Player* p = AsPlayer(gm->Player.get())) facing = p->transform().localScale.x;
    // The whole x scale is used, not just its sign: a push of (5, 8) from a player with x scale -1
    // gives (-5, 8), and a scale of 2 would double it.
    velocity = {facing * pushForce.x, pushForce.y, 0};
    co_await WaitSeconds{delay};
    velocity = {0, 0, 0};
    if (isDead)
        Dead();
    else
        isPlaying = true;
}

void EnemyAI::Dead() {
    isPlaying = false;
    // Dead can also be run by name during a push-back. That routine, left waiting, could find
    // isDead false and set isPlaying again.
    StopAllRoutines();
    SoundManager::PlaySfx(engine(), deadSound, deadSoundVolume);
    const Vec3 at = transform().position();
    // An enemy worth 0 points shows no floating text.
    if (pointToGivePlayer != 0) {
        if (GameManager* gm = GameManager::Instance(engine())) {
            gm->AddPoint(pointToGivePlayer);
            gm->ShowFloatingText(std::to_string(pointToGivePlayer), at.xy(), kPointsColor);
        }
    }
    if (DestroyEffect) engine().Spawn(DestroyEffect, at, transform().rotation());
    if (spawnItemWhenDead) {
        const GameObject* point = PointSpawn.get();
        const Transform& t = point ? point->transform() : transform();
        engine().Spawn(spawnItemWhenDead, t.position(), t.rotation());
    }
    // The object is not destroyed, so a respawn can bring it back. Until then it stays without
    // colliders.
    SetCollidersEnabled(false);
}

void EnemyAI::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    currentHealth = health;
    currentHitLeft = maxHitToKill;
    transform().SetPosition(Vec3{_startPosition.x, _startPosition.y, 0});
    transform().localScale = Vec3{_startScale.x, _startScale.y, 0};
    _direction = {-1, 0};
    isPlaying = true;
    isSocking = false;
    // Must be cleared, or TakeDamage would refuse every later hit.
    isDead = false;
    velocity = {0, 0, 0};
    // An enemy switched off by a death zone comes back.
    gameObject().SetActive(true);
    SetCollidersEnabled(true);
    // Called last, so a kind's own reset starts from the restored state and can override it.
    OnRespawn();
}

Vec3 EnemyAI::MuzzlePosition() const {
    // Resolved on each call, so the muzzle follows its object as the enemy moves and flips.
    const GameObject* point = PointSpawn.get();
    return point ? point->transform().position() : transform().position();
}

void EnemyAI::SetCollidersEnabled(bool on) {
    for (BoxCollider2D* box : gameObject().GetComponents<BoxCollider2D>()) box->SetEnabled(on);
    for (CircleCollider2D* circle : gameObject().GetComponents<CircleCollider2D>())
        circle->SetEnabled(on);
}

void EnemyAI::FireTrigger(Animator* animator, const std::string& name) {
    if (animator && name != "n/a") animator->SetTrigger(name);
}

// currentHealth, currentHitLeft and _fireIn are not registered; Start overwrites them from health,
// maxHitToKill and fireRate.
void EnemyAI::Register(Registry& r) {
    r.Register<EnemyAI>("EnemyAI")
        .field("gravity", &EnemyAI::gravity)
        .field("pushForce", &EnemyAI::pushForce)
        .field("spawnItemWhenDead", &EnemyAI::spawnItemWhenDead)
        .field("moveSpeed", &EnemyAI::moveSpeed)
        .field("ignoreCheckGroundAhead", &EnemyAI::ignoreCheckGroundAhead)
        .field("DestroyEffect", &EnemyAI::DestroyEffect)
        .enumField("healthType", &EnemyAI::healthType, {"HitToKill", "HealthAmount"})
        .field("maxHitToKill", &EnemyAI::maxHitToKill)
        .field("health", &EnemyAI::health)
        .field("pointToGivePlayer", &EnemyAI::pointToGivePlayer)
        .field("HurtEffect", &EnemyAI::HurtEffect)
        .field("hurtSound", &EnemyAI::hurtSound)
        .field("hurtSoundVolume", &EnemyAI::hurtSoundVolume)
        .field("deadSound", &EnemyAI::deadSound)
        .field("deadSoundVolume", &EnemyAI::deadSoundVolume)
        .field("isUseProjectile", &EnemyAI::isUseProjectile)
        .maskField("shootableLayer", &EnemyAI::shootableLayer)
        .field("PointSpawn", &EnemyAI::PointSpawn)
        .field("projectile", &EnemyAI::projectile)
        .field("fireRate", &EnemyAI::fireRate)
        .field("detectDistance", &EnemyAI::detectDistance)
        .op("FireProjectile", &EnemyAI::FireProjectile)
        .op("HitEvent", &EnemyAI::HitEvent)
        .op("Dead", &EnemyAI::Dead);
}

}  // namespace kelp
