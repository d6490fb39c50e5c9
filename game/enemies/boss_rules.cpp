/*
 * Serves the bosses with free functions for their level-data check, finding the player, moving in
 * the plane, contact and death. They keep no state of their own: the time that limits contact
 * lives with the boss and is reached through BossTouch::nextDamage, so it must point at a live
 * float.
 */
#include "game/enemies/boss_rules.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/combat/i_can_take_damage.h"
#include "game/enemies/rate_clock.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/movement/player.h"

namespace kelp {

void CheckBossLevelData(const Component& boss, float damagePerHit) {
    // Written as a negated test so that NaN is reported along with 0 and negative values.
    if (!(damagePerHit > 0))
        log::Error("Level data error: boss \"{}\" has damagePerHit {} (it could never die)",
                   boss.gameObject().name, damagePerHit);
    if (LevelManager* level = LevelManager::Instance(boss.engine());
        level && !level->isLastLevelOfWorld)
        log::Error(
            "Level data error: boss \"{}\" is in \"{}\", which is not the last level of its world "
            "(a continue there would leave the arena shut)",
            boss.gameObject().name, level->LevelName);
}

Player* FindLevelPlayer(Engine& engine) {
    if (GameManager* gm = GameManager::Instance(engine))
        if (Player* p = AsPlayer(gm->Player.get())) return p;
    // Reached when there is no manager or its Player reference yields no player; the scene is
    // searched instead.
    return engine.FindObjectOfType<Player>();
}

void SwitchOffBossColliders(GameObject& object) {
    for (BoxCollider2D* box : object.GetComponents<BoxCollider2D>()) box->SetEnabled(false);
    for (CircleCollider2D* circle : object.GetComponents<CircleCollider2D>())
        circle->SetEnabled(false);
}

void FinishLevelForBoss(Engine& engine) {
    GameManager* gm = GameManager::Instance(engine);
    if (gm && gm->State == GameManager::GameState::Playing) gm->GameFinish();
}

Vec3 MoveTowardInPlane(Vec3 from, Vec3 to, float step) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    // Landing on the target when it is within one step prevents overshoot. From (0, 0) to (3, 4)
    // with step 1 the distance is 5, so the result is (0.6, 0.8); with step 5 or more it is (3,
    // 4). The z of the start is kept.
    if (dist <= step || dist == 0) return {to.x, to.y, from.z};
    return {from.x + dx / dist * step, from.y + dy / dist * step, from.z};
}

float PlaneDistance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

void TouchPlayer(Component& boss, Collider& other, const BossTouch& touch) {
    Player* player = other.gameObject().GetComponent<Player>();
    if (!player || !player->isPlaying) return;
    const double now = boss.engine().time().time;
    if (!RateElapsed(now, *touch.nextDamage, touch.rateDamage)) return;
    *touch.nextDamage = static_cast<float>(now);

    const Vec3 playerPos = player->transform().position();
    const Vec3 ownPos = boss.transform().position();
    if (touch.canBeKillOnHead && playerPos.y > ownPos.y) {
        const float push =
            boss.transform().localScale.x > 0 ? -touch.pushPlayer.x : touch.pushPlayer.x;
        player->SetForce({push, touch.pushPlayer.y});
        if (auto* self = boss.gameObject().GetComponent<ICanTakeDamage>())
            self->TakeDamage(touch.damagePerHit, Vec2{0, 0}, &boss.gameObject());
        // A stomp ends here, so the same contact cannot also knock back and hurt the player.
        return;
    }
    // Thrown away from the boss as contact damage throws, even when it does no damage.
    const float dx = playerPos.x - ownPos.x;
    // Copied before SetForce, since both parts of the throw derive from the old speed. With the
    // player to the left and a velocity of (3, -20), the throw is (-10, 15).
    const Vec3 v = player->velocity;
    player->SetForce({Sign(dx) * std::clamp(std::fabs(v.x), 10.0f, 15.0f),
                      -Sign(v.y) * std::clamp(std::fabs(v.y), 5.0f, 15.0f)});
    if (touch.DamageToPlayer != 0)
        player->TakeDamage(static_cast<float>(touch.DamageToPlayer), Vec2{0, 0},
                           &boss.gameObject());
}

}  // namespace kelp
