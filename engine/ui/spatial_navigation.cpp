#include "engine/ui/spatial_navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelp {
namespace {

/// The extent of a rectangle along an axis (x for a horizontal direction, y for a vertical).
struct Span {
    float lo, hi;
};
Span Along(const ScreenRect& r, bool horizontal) {
    return horizontal ? Span{r.x, r.x + r.w} : Span{r.y, r.y + r.h};
}
bool Overlap(Span a, Span b) {
    return a.lo < b.hi && b.lo < a.hi;
}

}  // namespace

int NearestInDirection(const std::vector<ScreenRect>& rects, int from, Vec2 d) {
    if (from < 0 || from >= static_cast<int>(rects.size())) return -1;
    const bool horizontal = d.x != 0;
    const ScreenRect& a = rects[static_cast<size_t>(from)];
    const Vec2 c = a.center();
    const Span band = Along(a, !horizontal);  // the row (or column) the selection sits in
    constexpr float kInf = std::numeric_limits<float>::infinity();
    int inBand = -1, inCone = -1, wrap = -1;
    float bestBand = kInf, bestCone = kInf, bestWrap = -kInf;
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        if (i == from) continue;
        const ScreenRect& r = rects[static_cast<size_t>(i)];
        Vec2 v{r.center().x - c.x, r.center().y - c.y};
        float along = v.x * d.x + v.y * d.y;
        float across = std::fabs(v.x * d.y - v.y * d.x);
        bool sameBand = Overlap(band, Along(r, !horizontal));
        if (along > 0.5f) {
            // In the same row: the nearest ahead, then the one most in line.
            float score = along + across * 0.01f;
            if (sameBand && score < bestBand) {
                bestBand = score;
                inBand = i;
            }
            // Elsewhere: within about 60 degrees of the direction, sideways counting double.
            float cone = along + 2 * across;
            if (across <= 2 * along && cone < bestCone) {
                bestCone = cone;
                inCone = i;
            }
        } else if (along < -0.5f && sameBand) {
            float far = -along - across * 0.01f;
            if (far > bestWrap) {
                bestWrap = far;
                wrap = i;
            }
        }
    }
    return inBand >= 0 ? inBand : inCone >= 0 ? inCone : wrap;
}

}  // namespace kelp
