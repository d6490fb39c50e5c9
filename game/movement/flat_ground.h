#pragma once
// The exact height of the flat ground a downward ray hit, read from the hit collider's own
// outline instead of from the ray's arithmetic: the ray's distance carries a rounding error that
// changes with where the ray starts, the outline's height does not.
#include <optional>

#include "engine/physics/physics_world.h"

namespace kelp {

/// World height of the level top edge under `hit.point`: the top of an unrotated box, or a level
/// edge of an unrotated outline or polygon whose span holds the point. Nothing for circles,
/// rotated colliders, slopes, or when no such edge lies within `tolerance` of the hit point.
std::optional<float> FlatGroundHeight(const RaycastHit& hit, float tolerance);

}  // namespace kelp
