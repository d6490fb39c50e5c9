/*
 * Decides whether a hit came from the player's projectile and pays for it through the GameManager.
 */
#include "game/enemies/shot_points.h"

#include <fmt/format.h>

#include "engine/core/game_object.h"
#include "game/combat/projectile.h"
#include "game/flow/game_manager.h"
#include "game/movement/player.h"

namespace kelp {

bool IsPlayerShot(const GameObject* instigator) {
    if (!instigator) return false;
    const Projectile* shot = instigator->GetComponent<Projectile>();
    if (!shot) return false;
    // The shot may have no owner left when it hits; it then pays nothing.
    const GameObject* owner = shot->Owner.get();
    return owner && owner->GetComponent<Player>();
}

void GiveShotPoints(Engine& engine, int points, Vec2 at) {
    GameManager* gm = GameManager::Instance(engine);
    // Without a GameManager there is nowhere to add points, so nothing is shown either.
    if (!gm) return;
    gm->AddPoint(points);
    gm->ShowFloatingText(fmt::format("+{}", points), at, kShotPointsColor);
}

}  // namespace kelp
