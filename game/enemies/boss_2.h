#pragma once
// The throwing boss: it stands where it is and, once its fight starts, attacks on a random
// rhythm; its attack animation throws the stone (ThrowStone). It and its stones hurt only
// through their GiveDamageToPlayer; it loses a fixed amount per hit and wins the level when
// it dies.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/object_template.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"

namespace kelp {

class Animator;
class HealthBarEnemy;
class Rigidbody2D;

class BOSS_2 : public Component, public ICanTakeDamage {
  public:
    Ref<Animator> anim;
    float health = 100;
    float damagePerHit = 10;
    AudioClipRef deadSound;
    Ref<HealthBarEnemy> HealthBar;
    /// What it throws.
    TemplateRef Stone;
    /// Where stones appear; the boss's own position when not set.
    Ref<GameObject> attackPoint;
    float MinAttackTime = 2;
    float MaxAttackTime = 4;
    bool isDead = false;
    Ref<Rigidbody2D> rig;

    void Start() override;
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    /// Starts the attack loop (a second call starts a second loop).
    void Play();
    /// One stone at `attackPoint` (the attack animation's event).
    void ThrowStone();

    Routine Attack(float delay);

    static void Register(Registry& r);

  private:
    float NextDelay();
};

}  // namespace kelp
