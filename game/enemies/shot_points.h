#pragma once
// The one rule by which shooting something down pays: only a projectile fired by the player.
#include "engine/core/math.h"

namespace kelp {

class Engine;

class GameObject;

/// Gold, as point gains from shots are shown.
inline constexpr Color kShotPointsColor{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};

/// Whether `instigator` is a projectile whose owner carries a Player.
bool IsPlayerShot(const GameObject* instigator);

/// Adds `points` to the level's points and shows "+points" at `at`.
void GiveShotPoints(Engine& engine, int points, Vec2 at);

}  // namespace kelp
