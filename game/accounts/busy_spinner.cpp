/*
 * Draws a ring of fading spokes as screen-space lines, centred in the object's rectangle. The
 * angle comes from the transform's rotation, so the ring turns only when something else rotates
 * the object.
 */
#include "game/accounts/busy_spinner.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/ui_rect.h"

namespace kelp {

void BusySpinner::Draw(DrawList& out) const {
    const ScreenRect r = ScreenRectOf(gameObject());
    const Vec2 c = r.center();
    const float outer = std::min(r.w, r.h) / 2;
    const float inner = outer * 0.45f;
    // The lower bound keeps the divisions by n valid when spokes is zero or negative; the upper
    // one limits the lines added per draw.
    const int n = std::clamp(spokes, 1, 32);
    const float base = gameObject().transform().rotation() * 3.14159265f / 180;
    for (int i = 0; i < n; ++i) {
        const float a = base + 2 * 3.14159265f * float(i) / float(n);
        DrawItem line;
        line.kind = DrawItem::Kind::Line;
        line.screenSpace = true;
        line.order = order;
        // The colour is copied first, then its alpha scaled: with four spokes the factors run from
        // 0.4375 to 1.
        line.color = color;
        // The leading spoke is brightest; the ones behind it fade.
        line.color.a = color.a * (0.25f + 0.75f * float(i + 1) / float(n));
        line.width = width;
        line.points = {{c.x + std::cos(a) * inner, c.y + std::sin(a) * inner},
                       {c.x + std::cos(a) * outer, c.y + std::sin(a) * outer}};
        out.Add(line);
    }
}

void BusySpinner::Register(Registry& r) {
    r.Register<BusySpinner>("BusySpinner")
        .field("color", &BusySpinner::color)
        .field("spokes", &BusySpinner::spokes)
        .field("width", &BusySpinner::width)
        .field("order", &BusySpinner::order);
}

}  // namespace kelp
