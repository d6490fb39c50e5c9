#include "tools/level_bot/boss_fight.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/enemies/boss_1.h"
#include "game/enemies/boss_2.h"
#include "game/enemies/boss_3.h"
#include "game/enemies/chasing_stone.h"
#include "game/enemies/close_gate_boss.h"
#include "game/movement/controller2d.h"
#include "game/movement/player.h"

using namespace kelp;

namespace level_bot {
namespace {

bool FightOn(Engine& engine) {
    for (CloseGateBoss* g : engine.FindObjectsOfType<CloseGateBoss>())
        if (g->close) return true;
    return false;
}

/// Steers toward x = `to` (within `slack`).
void Steer(BossOrders& o, float from, float to, float slack = 0.2f) {
    o.right = to > from + slack;
    o.left = to < from - slack;
}

/// A stone flying at the hero and close: jump it.
bool StoneComing(Engine& engine, Vec3 hero) {
    for (ChasingStone* s : engine.FindObjectsOfType<ChasingStone>()) {
        const Vec3 p = s->transform().position();
        const float dx = p.x - hero.x, dy = p.y - hero.y;
        const bool closing = dx * s->direction.x < 0;
        if (closing && std::fabs(dx) < 3.0f && dy > -0.6f && dy < 2.0f) return true;
    }
    return false;
}

/// The walker: bounce on its back (a player above it hurts it), aiming behind its claw.
BossOrders Crab(BOSS_1& boss, Player& hero) {
    BossOrders o;
    o.active = true;
    const Vec3 b = boss.transform().position(), h = hero.transform().position();
    const float facing = boss.transform().localScale.x > 0 ? -1.0f : 1.0f;  // toward its claw
    const float aim = b.x - facing * 0.5f;
    const bool grounded = hero.controller && hero.controller->collisions.below;
    const float dx = b.x - h.x;
    if (grounded) {
        if (std::fabs(dx) < 3.4f) o.jump = 24;
        // Standing after a strike it is safe to come close; walking, wait for it to come.
        if (!boss.moving || std::fabs(dx) > 5.0f) Steer(o, h.x, aim);
    } else {
        Steer(o, h.x, aim, 0.1f);
    }
    return o;
}

/// The thrower: jump the stones, bounce on its head between them.
BossOrders Golem(Engine& engine, BOSS_2& boss, Player& hero) {
    BossOrders o;
    o.active = true;
    const Vec3 b = boss.transform().position(), h = hero.transform().position();
    const bool grounded = hero.controller && hero.controller->collisions.below;
    if (grounded) {
        if (StoneComing(engine, h) || std::fabs(b.x - h.x) < 2.6f) o.jump = 24;
        Steer(o, h.x, b.x);
    } else {
        Steer(o, h.x, b.x, 0.1f);
    }
    return o;
}

/// The flyer: stand and strike it as it dives in; keep under the middle of its patrol.
BossOrders Gull(BOSS_3& boss, Player& hero) {
    BossOrders o;
    o.active = true;
    const Vec3 b = boss.transform().position(), h = hero.transform().position();
    const float dx = b.x - h.x, dy = b.y - h.y;
    const bool facingRight = hero.isFacingRight;
    if (boss.attack || boss.backup) {
        // Face it; strike once it is within the blade's reach.
        if ((dx > 0) != facingRight && std::fabs(dx) > 0.3f) {
            o.right = dx > 0;
            o.left = dx < 0;
        }
        const float reach = std::fabs(dx);
        if (reach < 2.2f && dy > -0.8f && dy < 2.0f) o.strike = true;
    } else if (std::fabs(dx) > 6.0f) {
        Steer(o, h.x, b.x);
    }
    return o;
}

}  // namespace

BossOrders FightBoss(Engine& engine, Player& hero) {
    if (!FightOn(engine)) return {};
    for (BOSS_1* b : engine.FindObjectsOfType<BOSS_1>())
        if (!b->isDead) return Crab(*b, hero);
    for (BOSS_2* b : engine.FindObjectsOfType<BOSS_2>())
        if (!b->isDead) return Golem(engine, *b, hero);
    for (BOSS_3* b : engine.FindObjectsOfType<BOSS_3>())
        if (!b->isDead) return Gull(*b, hero);
    return {};
}

}  // namespace level_bot
