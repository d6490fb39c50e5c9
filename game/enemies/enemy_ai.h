#pragma once
// The common enemy: it patrols left and right with the collision mover, turns at walls and at
// ledges, may shoot at a player straight ahead in its line of sight, is knocked back when hit,
// dies after a number of hits or an amount of damage, pays points and may drop an item. Kinds
// refine it through HitEvent, Dead and OnRespawn.
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/object_template.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class Animator;
class Controller2D;

class EnemyAI : public Component, public ICanTakeDamage, public IPlayerRespawnListener {
  public:
    enum class HealthType {
        /// Dies after `maxHitToKill` hits, whatever the damage.
        HitToKill = 0,
        /// Damage is taken off a float health.
        HealthAmount = 1,
    };

    float gravity = 35;
    /// Knock-back of the last hit.
    Vec2 pushForce{};
    TemplateRef spawnItemWhenDead;
    float moveSpeed = 3;
    /// Walks off ledges instead of turning.
    bool ignoreCheckGroundAhead = false;
    TemplateRef DestroyEffect;
    HealthType healthType = HealthType::HitToKill;
    int maxHitToKill = 1;
    int currentHitLeft = 0;
    float health = 0;
    float currentHealth = 0;
    int pointToGivePlayer = 0;
    TemplateRef HurtEffect;
    AudioClipRef hurtSound;
    float hurtSoundVolume = 0.5f;
    AudioClipRef deadSound;
    float deadSoundVolume = 0.5f;
    bool isUseProjectile = false;
    /// Layers the sight ray stops at.
    LayerMask shootableLayer = 0;
    /// Muzzle of its shots and where a dropped item appears. Its child "Point Spawn" when not
    /// set (in a level, a template's reference would find the first enemy's child of that name).
    Ref<GameObject> PointSpawn;
    /// Template of its shot; it must carry a Projectile.
    TemplateRef projectile;
    float fireRate = 1;
    float detectDistance = 10;
    /// Seconds until it may shoot again.
    float _fireIn = 0;
    /// Acts: moves, turns, shoots.
    bool isPlaying = true;
    /// Stunned (in its shell): does not act.
    bool isSocking = false;
    bool isDead = false;
    Vec3 velocity{};
    Vec2 _direction{-1, 0};
    Vec2 _startPosition{};
    Vec2 _startScale{1, 1};
    /// The mover on the same object, found at start (so a copy finds its own).
    Controller2D* controller = nullptr;

    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    /// Back to the start state: place, facing, health, colliders, switched on.
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

    /// After every accepted hit: sound, effect, then the push-back.
    virtual void HitEvent();
    /// Stops acting, pays its points, drops its item and switches its colliders off.
    virtual void Dead();
    /// The kind's part of a respawn.
    virtual void OnRespawn() {}

    /// Shoots along `_direction` unless it shot less than `fireRate` seconds ago.
    void FireProjectile();
    void SetForce(float x, float y) { velocity = {x, y, 0}; }
    /// Stands still (or flies with the hit's push) for `delay` seconds, then acts again or dies.
    Routine PushBack(float delay);

    static void Register(Registry& r);

  protected:
    /// The muzzle position: PointSpawn's, else the enemy's own.
    Vec3 MuzzlePosition() const;
    /// Switches every box and circle collider of the object on or off.
    void SetCollidersEnabled(bool on);
    /// Fires the animator trigger `name` unless it is "n/a".
    static void FireTrigger(Animator* animator, const std::string& name);
};

}  // namespace kelp
