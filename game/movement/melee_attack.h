#pragma once
// The player's short-range weapon: after a wind-up it damages what overlaps a circle at the
// weapon point. The weapon's picture is hidden while it would be drawn inside the wall the
// character is against.
#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Controller2D;
class SpriteRenderer;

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

    MeleeAttack() = default;
    MeleeAttack(const MeleeAttack& o);  // data fields; the mover and the picture are its own

    void Start() override;
    /// After the move: shows or hides the weapon's picture.
    void LateUpdate() override;

    /// Starts an attack unless the last one was too recent.
    bool Attack();
    Routine AttackCo(float delay);
    static void Register(Registry& r);

  private:
    /// Whether the last move met a wall on the side the weapon is held out to.
    bool WeaponInWall() const;

    Controller2D* mover_ = nullptr;
    Ref<SpriteRenderer> hiddenPicture_;  // the weapon picture this component switched off
};

}  // namespace kelp
