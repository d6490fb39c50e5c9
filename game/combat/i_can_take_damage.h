#pragma once
#include "engine/core/math.h"

namespace kelp {

class GameObject;

/// Everything in a level that can be hurt, the player included.
class ICanTakeDamage {
  public:
    virtual ~ICanTakeDamage() = default;
    /// `force` is a knock-back velocity the receiver may apply ((0, 0): none); `instigator` is
    /// the object that dealt the damage.
    virtual void TakeDamage(float damage, Vec2 force, GameObject* instigator) = 0;
};

}  // namespace kelp
