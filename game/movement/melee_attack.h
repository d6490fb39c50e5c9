#pragma once
// The player's short-range weapon: after a wind-up it damages what overlaps a circle at the
// weapon point.
#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kelp {

class MeleeAttack : public Component {
  public:
    LayerMask CollisionMask = 0;
    bool multiDamage = false;
    float damageToGive = 1;
    Vec2 pushObject{};
    Ref<GameObject> MeleePoint;
    float areaSize = 0.5f;
    float attackRate = 0.2f;
    float attackAfterTime = 0.15f;
    float nextAttack = 0;

    /// Starts an attack unless the last one was too recent.
    bool Attack();
    Routine AttackCo(float delay);
    static void Register(Registry& r);
};

}  // namespace kelp
