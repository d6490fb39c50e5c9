#pragma once
// An axis-aligned box in world units.
#include <algorithm>

#include "engine/core/math.h"

namespace kelp {

struct Bounds {
    Vec2 min{};
    Vec2 max{};

    Vec2 center() const { return (min + max) * 0.5f; }
    Vec2 size() const { return max - min; }
    Vec2 extents() const { return size() * 0.5f; }
    /// Grows the total size by `amount` (each side by half of it); negative shrinks.
    void Expand(float amount) {
        Vec2 half{amount * 0.5f, amount * 0.5f};
        min -= half;
        max += half;
    }
    bool Contains(Vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    void Encapsulate(Vec2 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    bool Intersects(const Bounds& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
    }
};

}  // namespace kelp
