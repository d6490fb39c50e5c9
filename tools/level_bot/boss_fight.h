#pragma once
// The level bot's boss fights, decided from the boss's state each frame (walking or standing,
// diving or retreating, stones in flight), never from frame numbers.
#include "engine/core/math.h"

namespace kelp {
class Engine;
class Player;
}  // namespace kelp

namespace level_bot {

struct BossOrders {
    bool active = false;  // a fight is on: these keys replace the bot's own
    bool right = false, left = false, strike = false, shoot = false;
    int jump = 0;  // frames to hold a new jump (0: none)
};

/// What to press while the arena's gate is shut and its boss alive.
BossOrders FightBoss(kelp::Engine& engine, kelp::Player& hero);

}  // namespace level_bot
