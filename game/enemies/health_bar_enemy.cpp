/*
 * Each frame turns the two health fields into a horizontal scale, so whatever changes them need
 * not call the bar.
 */
#include "game/enemies/health_bar_enemy.h"

#include "engine/core/game_object.h"

namespace kelp {

// 30 of 120 gives 0.25, 150 of 120 gives 1 and -10 of 120 gives 0.
float HealthBarEnemy::Fill(float max, float current) {
    // The negated test also catches a NaN maximum.
    if (!(max > 0)) return 0;
    const float f = current / max;
    if (!(f > 0)) return 0;  // NaN too
    return f > 1 ? 1 : f;
}

void HealthBarEnemy::Update() {
    if (GameObject* fill = forceGroundSprite.get())
        fill->transform().localScale = {Fill(maxHealth, currentHealth), 1, 1};
}

void HealthBarEnemy::Register(Registry& r) {
    r.Register<HealthBarEnemy>("HealthBarEnemy")
        .field("forceGroundSprite", &HealthBarEnemy::forceGroundSprite)
        .field("maxHealth", &HealthBarEnemy::maxHealth)
        .field("currentHealth", &HealthBarEnemy::currentHealth);
}

}  // namespace kelp
