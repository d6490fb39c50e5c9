#pragma once
// A boss's health bar: scales its fill sideways to the health left.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kelp {

class HealthBarEnemy : public Component {
  public:
    /// The bar's fill, scaled horizontally.
    Ref<GameObject> forceGroundSprite;
    float maxHealth = 1;
    float currentHealth = 1;

    void Update() override;

    /// The fill for `current` of `max`: within [0, 1], and 0 without a maximum (no division
    /// by zero, no mirrored bar below 0).
    static float Fill(float max, float current);

    static void Register(Registry& r);
};

}  // namespace kelp
