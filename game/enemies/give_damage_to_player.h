#pragma once
// Contact damage: hurts the player who stays in the carrier's trigger, at most every
// `rateDamage` seconds, and throws the player back; optionally the player may stomp the
// carrier from above instead.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"

namespace kelp {

class GiveDamageToPlayer : public Component {
  public:
    bool isDestroyWhenHitPlayer = false;
    TemplateRef DestroyFx;
    /// Damage per hit; 0 never hurts the player.
    int DamageToPlayer = 0;
    float rateDamage = 0.2f;
    /// Velocity given to a player who lands on the carrier's head.
    Vec2 pushPlayer{0, 10};
    /// Game time of the last hit.
    float nextDamage = 0;
    bool canBeKillOnHead = false;
    float damageOnHead = 0;

    void OnTriggerStay(Collider& other) override;

    static void Register(Registry& r);
};

}  // namespace kelp
