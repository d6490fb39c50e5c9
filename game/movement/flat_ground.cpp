/*
 * Works out the exact height of level ground under a ray hit from the geometry of the collider
 * that was hit. FlatGroundHeight rejects a missing or rotated collider, then chooses by collider
 * type: a box answers with the top of its bounds, while edge and polygon outlines go through
 * LevelEdgeHeight, which scans their segments. An empty result tells the caller that there is no
 * level height to use.
 */
#include "game/movement/flat_ground.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"

namespace kelp {
namespace {

/// The nearest level edge of a closed or open outline to `at`, within `tolerance`.
std::optional<float> LevelEdgeHeight(const std::vector<Vec2>& points, bool closed, Vec2 offset,
                                     Vec3 pos, Vec3 scale, Vec2 at, float tolerance) {
    std::optional<float> best;
    float bestGap = tolerance;
    const std::size_t n = points.size();
    // Four closed points give four segments, the last joining point 3 to point 0; four open points
    // give three. The test for n > 0 keeps the unsigned n - 1 from wrapping on an empty outline.
    const std::size_t segments = closed && n > 2 ? n : (n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i < segments; ++i) {
        const Vec2 a = points[i];
        const Vec2 b = points[(i + 1) % n];
        if (a.y != b.y) continue;
        // As the collider's bounds place its points (no rotation): position + scaled local.
        const float y = pos.y + (a.y + offset.y) * scale.y;
        const float xa = pos.x + (a.x + offset.x) * scale.x;
        const float xb = pos.x + (b.x + offset.x) * scale.x;
        // A negative scale or the drawing order can put b left of a, hence min and max.
        if (at.x < std::min(xa, xb) - tolerance || at.x > std::max(xa, xb) + tolerance) continue;
        const float gap = std::fabs(y - at.y);
        // With <=, a gap equal to the tolerance still counts, and of two equally near edges the
        // later wins.
        if (gap <= bestGap) {
            bestGap = gap;
            best = y;
        }
    }
    return best;
}

}  // namespace

std::optional<float> FlatGroundHeight(const RaycastHit& hit, float tolerance) {
    const Collider* c = hit.collider;
    if (!c || c->transform().rotation() != 0) return std::nullopt;
    const Transform& t = c->transform();
    const Vec3 pos = t.position();
    const Vec3 scale = t.lossyScale();
    if (const auto* box = dynamic_cast<const BoxCollider2D*>(c)) {
        const float top = box->bounds().max.y;
        if (std::fabs(top - hit.point.y) <= tolerance) return top;
        return std::nullopt;
    }
    if (const auto* edge = dynamic_cast<const EdgeCollider2D*>(c))
        return LevelEdgeHeight(edge->points, edge->loop, edge->offset, pos, scale, hit.point,
                               tolerance);
    if (const auto* poly = dynamic_cast<const PolygonCollider2D*>(c))
        return LevelEdgeHeight(poly->points, true, poly->offset, pos, scale, hit.point, tolerance);
    return std::nullopt;
}

}  // namespace kelp
