#include "engine/ui/ui_rect.h"

#include "engine/core/game_object.h"
#include "engine/render/camera.h"

namespace kelp {

ScreenRect FullScreen() {
    return {0, 0, Camera::kScreenWidth, Camera::kScreenHeight};
}

ScreenRect ScreenRectOf(const GameObject& object) {
    ScreenRect parent = object.parent() ? ScreenRectOf(*object.parent()) : FullScreen();
    const UIRect* r = object.GetComponent<UIRect>();
    if (!r) {
        Vec3 p = object.transform().localPosition;
        // Objects without a layout of their own fill their parent when they sit at its origin
        // (plain grouping objects), otherwise they are a point.
        if (p.x == 0 && p.y == 0) return parent;
        return {parent.x + p.x, parent.y + p.y, 0, 0};
    }
    float ax0 = parent.x + r->anchorMin.x * parent.w, ay0 = parent.y + r->anchorMin.y * parent.h;
    float ax1 = parent.x + r->anchorMax.x * parent.w, ay1 = parent.y + r->anchorMax.y * parent.h;
    float w = (ax1 - ax0) + r->size.x;
    float h = (ay1 - ay0) + r->size.y;
    float px = ax0 + (ax1 - ax0) * r->pivot.x + r->anchoredPosition.x;
    float py = ay0 + (ay1 - ay0) * r->pivot.y + r->anchoredPosition.y;
    // The x scale stretches the rectangle about its pivot (a bar's fill shrinks toward its
    // pivot); a negative one mirrors it there.
    float sx = object.transform().localScale.x;
    float pivotX = sx < 0 ? 1 - r->pivot.x : r->pivot.x;
    w *= sx < 0 ? -sx : sx;
    return {px - pivotX * w, py - r->pivot.y * h, w, h};
}

void UIRect::Register(Registry& r) {
    r.Register<UIRect>("UIRect")
        .field("anchorMin", &UIRect::anchorMin)
        .field("anchorMax", &UIRect::anchorMax)
        .field("pivot", &UIRect::pivot)
        .field("anchoredPosition", &UIRect::anchoredPosition)
        .field("size", &UIRect::size);
}

}  // namespace kelp
