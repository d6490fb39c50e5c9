#pragma once
// A fireball that leaps up and down (moved by the level data: a path, a body or an animation);
// this turns it upside down while it falls and lets a projectile put it out.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class FireBallAI : public Component, public ICanTakeDamage, public IPlayerRespawnListener {
  public:
    /// A projectile hit switches it off.
    bool isKillByProjectile = true;
    /// Last frame's height.
    float oldY = 0;

    void Start() override;
    void Update() override;
    /// Only a projectile puts it out; a melee blow passes through the flame.
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;

    static void Register(Registry& r);
};

}  // namespace kelp
