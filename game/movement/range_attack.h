#pragma once
// The player's ranged attack: fires a copy of its projectile template in the facing direction,
// paid for with one skill shot.
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/flow/actors.h"

namespace kelp {

class RangeAttack : public Component, public ISkillLauncher {
  public:
    Ref<GameObject> FirePoint;
    /// The projectile template; the game manager sets it from the equipped skill.
    TemplateRef Projectile;
    void SetSkillProjectile(const TemplateRef& projectile) override { Projectile = projectile; }
    float fireDelay = 0;
    float fireRate = 0;
    bool inverseDirection = false;
    float nextFire = 0;

    /// Pays one skill shot and starts a shot, unless there is none left or it is too soon.
    bool Fire();
    Routine FireCo(float delay);
    static void Register(Registry& r);
};

}  // namespace kelp
