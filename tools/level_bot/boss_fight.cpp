#include "tools/level_bot/boss_fight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
        // Where it will pass the hero's height: close to the hero means coming at the hero.
        if (s->direction.y >= 0 || dy < -0.5f) continue;
        const float t = dy / -s->direction.y;
        const float across = dx + s->direction.x * t;
        if (std::fabs(across) < 1.2f && std::hypot(dx, dy) < 3.5f) return true;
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

/// The thrower: strike it from just outside its reach, and step back from the stones it
/// throws (they fly at where the hero stood).
BossOrders Golem(Engine& engine, BOSS_2& boss, Player& hero) {
    BossOrders o;
    o.active = true;
    const Vec3 b = boss.transform().position(), h = hero.transform().position();
    const float spot = b.x - 1.6f;  // the blade reaches its body, its body not the hero
    if (StoneComing(engine, h)) {
        o.left = true;
        return o;
    }
    if (h.x < spot - 0.15f) {
        o.right = true;
    } else if (h.x > spot + 0.15f) {
        o.left = true;
    } else if (!hero.isFacingRight) {
        o.right = true;  // turn round to it
    } else {
        o.strike = true;
    }
    return o;
}

/// The flyer: wait short of the first of its waypoints, so that it dives in at a slant and
/// retreats away from the hero, and strike it where the blade reaches it before its body
/// reaches the hero (a hit breaks its dive off).
BossOrders Gull(BOSS_3& boss, Player& hero, float beyond) {
    BossOrders o;
    o.active = true;
    const Vec3 b = boss.transform().position(), h = hero.transform().position();
    const float dx = b.x - h.x, dy = b.y - h.y;
    if (boss.attack) {
        const bool facing = (dx > 0) == hero.isFacingRight;
        // Where it will be when the blade comes down (the blow's wind-up).
        const float dist = std::max(0.01f, std::hypot(dx, dy));
        const float step = boss.speedAttack * 0.13f / dist;
        const float ax = std::fabs(dx - dx * step), ay = dy - dy * step;
        if (!facing && std::fabs(dx) > 0.3f) {
            o.right = dx > 0;
            o.left = dx < 0;
        } else if (ax > 1.5f && ax < 2.0f && ay > -0.5f && ay < 1.4f) {
            o.strike = true;
        }
    } else {
        Steer(o, h.x, beyond, 0.3f);
        // Face the way it will come from.
        if (!o.right && !o.left && (dx > 0) != hero.isFacingRight) {
            o.right = dx > 0;
            o.left = dx < 0;
        }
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
    for (BOSS_3* b : engine.FindObjectsOfType<BOSS_3>()) {
        if (b->isDead) continue;
        float first = b->transform().position().x;
        for (const Ref<GameObject>& w : b->PointBackUps)
            if (GameObject* o = w.get()) first = std::min(first, o->transform().position().x);
        return Gull(*b, hero, first - 8);
    }
    return {};
}

}  // namespace level_bot
