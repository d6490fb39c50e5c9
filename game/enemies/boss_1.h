#pragma once
// The walking boss: once its fight starts it walks at the player it sees, and strikes when the
// player comes into its strike circle, then stands a while. It hurts by touch with its own
// code, loses a fixed amount per hit and wins the level when it dies.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "engine/physics/physics_world.h"
#include "game/combat/i_can_take_damage.h"

namespace kelp {

class Animator;
class HealthBarEnemy;
class Player;
class Rigidbody2D;

class BOSS_1 : public Component, public ICanTakeDamage {
  public:
    float speed = 1;
    Ref<Rigidbody2D> rig;
    Ref<Animator> anim;
    Ref<Player> player;
    float health = 100;
    float damagePerHit = 10;
    AudioClipRef deadSound;
    Ref<HealthBarEnemy> HealthBar;
    float distanceDetectPlayer = 10;
    LayerMask playerLayer = 0;
    /// Centre of the strike circle; the boss's own position when not set.
    Ref<GameObject> centerPoint;
    float attackZone = 2;
    float givePlayerDamage = 30;
    float delayHit = 0.1f;
    int DamageToPlayer = 0;
    float rateDamage = 0.2f;
    Vec2 pushPlayer{0, 10};
    float nextDamage = 0;
    bool canBeKillOnHead = false;
    /// The last sight ray's result.
    RaycastHit hit;
    bool moving = false;
    /// Scale x while facing left (−x faces right).
    float x = 0;
    bool isDead = false;

    void Start() override;
    void Update() override;
    void OnTriggerStay(Collider& other) override;
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    void Play();

    Routine Attack();
    Routine IdleDelay(float min, float max);

    static void Register(Registry& r);

  private:
    Vec2 StrikeCentre() const;
    bool PlayerInStrikeCircle();
};

}  // namespace kelp
