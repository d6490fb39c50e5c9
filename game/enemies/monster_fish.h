#pragma once
// A fish that waits hidden (its body kinematic) until its detector sees the player, then turns
// toward `Attackdirection` and leaps; any hit kills it.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object_template.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class Rigidbody2D;

class MonsterFish : public Component, public ICanTakeDamage, public IPlayerRespawnListener {
  public:
    Vec2 Attackdirection{};
    float AttackForce = 750;
    /// Seconds from detection to leap.
    float delayAttack = 0.35f;
    AudioClipRef soundAttack;
    AudioClipRef soundDead;
    TemplateRef deadFx;
    int scoreRewarded = 200;
    Vec3 oldPosition{};
    /// Degrees to turn before the leap: minus the angle from (-1, 0) to Attackdirection.
    float rotation = 0;
    /// Its body, found at start; kinematic until the leap.
    Rigidbody2D* rig = nullptr;

    void Start() override;
    /// Turns toward the attack and leaps after `delayAttack`.
    void Attack();
    /// Any hit kills.
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    /// Pays its points and stops being hit; a leaping fish falls on.
    void Dead();
    /// Back to its start, switched on. Its body stays as it is (a fish that leapt falls) and
    /// its detector is gone: a fish leaps once per level.
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;
    Routine WaitAndAttack(float delay);

    static void Register(Registry& r);
};

}  // namespace kelp
