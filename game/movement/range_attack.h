#pragma once
// The character's ranged attack: fires copies of its projectile template, spending skill shots.
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"

namespace kelp {

class RangeAttack : public Component {
public:
    /// The projectile template; the game manager sets it from the equipped skill.
    TemplateRef Projectile;

    static void Register(Registry& r) {
        r.Register<RangeAttack>("RangeAttack").field("Projectile", &RangeAttack::Projectile);
    }
};

}  // namespace kelp
