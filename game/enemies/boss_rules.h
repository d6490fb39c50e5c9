#pragma once
// What the three bosses share: the level-data rules of a boss level, the contact code of the
// walker and the flyer, the death that switches colliders off and wins the level.
#include "engine/core/math.h"

namespace kelp {

class Collider;
class Component;
class Engine;
class GameObject;
class Player;

/// Logs the level-data errors of a boss at load: outside the last level of a world (its gate
/// never opens, its fight never restarts, so a checkpoint continue would leave a shut arena)
/// and a `damagePerHit` of 0 or less (a fight that never ends).
void CheckBossLevelData(const Component& boss, float damagePerHit);

/// The one player of the level, or null.
Player* FindLevelPlayer(Engine& engine);

/// Switches off every box and circle collider of `object`.
void SwitchOffBossColliders(GameObject& object);

/// A boss died: the level is won, but only while it is being played (a shot still flying after
/// the hero's death wins nothing).
void FinishLevelForBoss(Engine& engine);

/// `from` moved toward `to` by at most `step` in the plane, without overshooting.
Vec3 MoveTowardInPlane(Vec3 from, Vec3 to, float step);

/// Distance of two points in the plane.
float PlaneDistance(Vec3 a, Vec3 b);

/// The contact fields of a boss that hurts by touch.
struct BossTouch {
    int DamageToPlayer = 0;
    float rateDamage = 0.2f;
    Vec2 pushPlayer{0, 10};
    float* nextDamage = nullptr;
    bool canBeKillOnHead = false;
    float damagePerHit = 10;
};

/// Contact while `other` stays in the boss's trigger: a player above a boss that can be killed
/// on the head bounces and costs it one `damagePerHit`; any other player is knocked back (even
/// with `DamageToPlayer` 0) and then hurt. At most every `rateDamage` seconds.
void TouchPlayer(Component& boss, Collider& other, const BossTouch& touch);

}  // namespace kelp
