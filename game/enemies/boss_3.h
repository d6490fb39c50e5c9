#pragma once
// The flying boss: it patrols between its waypoints, and once its fight has started dives at
// the player after a random wait, then retreats to a waypoint at double speed and waits again.
// It hurts by touch with its own code; a hit breaks off a dive; when it dies it drops out of
// the air and wins the level.
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"

namespace kelp {

class Animator;
class HealthBarEnemy;
class Player;
class Rigidbody2D;

class BOSS_3 : public Component, public ICanTakeDamage {
  public:
    Ref<Animator> anim;
    float health = 100;
    float damagePerHit = 10;
    /// Played when a dive starts.
    AudioClipRef attackSound;
    AudioClipRef deadSound;
    Ref<HealthBarEnemy> HealthBar;
    float speedFly = 3;
    /// Diving speed.
    float speedAttack = 0;
    float attackMin = 5;
    float attackMax = 10;
    /// Waypoints of patrol and retreat.
    std::vector<Ref<GameObject>> PointBackUps;
    /// Retreat target.
    Ref<GameObject> pointBackUp;
    /// Patrol target.
    Ref<GameObject> currentPatrolPoint;
    Ref<Player> player;
    bool attack = false;
    bool backup = false;
    float oldPos = 0;
    float currentPos = 0;
    bool isDead = false;
    Ref<Rigidbody2D> rig;
    int DamageToPlayer = 0;
    float rateDamage = 0.2f;
    Vec2 pushPlayer{0, 10};
    float nextDamage = 0;
    bool canBeKillOnHead = false;

    void Start() override;
    void Update() override;
    void OnTriggerStay(Collider& other) override;
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    /// Starts the first dive timer (a second call starts a second one).
    void Play();
    void BackUp();

    Routine AttackCo();

    /// Dive timers waiting now.
    int divesWaiting() const { return divesWaiting_; }

    static void Register(Registry& r);

  private:
    /// A random set entry of PointBackUps, or null when none is set.
    GameObject* RandomWaypoint();
    /// Where a target point stands; the start point for none.
    Vec3 PointOf(const Ref<GameObject>& point) const;

    Vec3 startPosition_{};
    bool played_ = false;
    int divesWaiting_ = 0;
};

}  // namespace kelp
