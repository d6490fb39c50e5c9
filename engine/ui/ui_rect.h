#pragma once
// Layout of UI elements in the logical screen (480 x 270, origin bottom left): anchors in the
// parent's rectangle, a pivot, a position and a size. Elements without a UIRect sit at their
// transform's local position inside the parent's rectangle, with no size.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace kelp {

struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    Vec2 center() const { return {x + w / 2, y + h / 2}; }
    bool operator==(const ScreenRect&) const = default;
};

class UIRect : public Component {
  public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    /// Offset of the pivot from the anchor point (or the anchor box's pivot point).
    Vec2 anchoredPosition{};
    /// Size when both anchors meet; growth beyond the anchor box when they differ.
    Vec2 size{100, 20};

    static void Register(Registry& r);
};

/// The whole logical screen.
ScreenRect FullScreen();
/// The screen rectangle of a UI object, from its own UIRect and its parents'.
ScreenRect ScreenRectOf(const GameObject& object);

}  // namespace kelp
