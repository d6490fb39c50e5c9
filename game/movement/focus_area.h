#pragma once
// The rectangle the camera centres on. It stands on the followed collider's feet and is
// pushed along only by the part of the collider that leaves it.
#include "engine/core/math.h"
#include "engine/physics/bounds.h"

namespace kelp {

struct FocusArea {
    Vec2 centre{};
    /// The shift of the last Update.
    Vec2 velocity{};
    float left = 0, right = 0, top = 0, bottom = 0;

    FocusArea() = default;
    /// Centred on `target` horizontally, `size` tall from its bottom.
    FocusArea(const Bounds& target, Vec2 size)
        : left(target.center().x - size.x / 2),
          right(target.center().x + size.x / 2),
          top(target.min.y + size.y),
          bottom(target.min.y) {
        centre = {(left + right) / 2, (top + bottom) / 2};
    }

    /// Shifts the rectangle, on each axis, just enough to contain `target` again.
    void Update(const Bounds& target) {
        float shiftX = 0;
        if (target.min.x < left)
            shiftX = target.min.x - left;
        else if (target.max.x > right)
            shiftX = target.max.x - right;
        left += shiftX;
        right += shiftX;

        float shiftY = 0;
        if (target.min.y < bottom)
            shiftY = target.min.y - bottom;
        else if (target.max.y > top)
            shiftY = target.max.y - top;
        top += shiftY;
        bottom += shiftY;

        centre = {(left + right) / 2, (top + bottom) / 2};
        velocity = {shiftX, shiftY};
    }
};

}  // namespace kelp
