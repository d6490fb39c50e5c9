/*
 * Prepares outlines for use as physics shapes and tests whether a point lies inside a closed one.
 * The free functions keep no state and judge winding and corners by the sign of a cross product,
 * positive for a left turn. Triangulate uses SignedArea2 to settle the winding before it cuts
 * ears. LoopIndex holds its own copy of the outline, so Build has to run before Contains can find
 * anything, and again whenever the points change.
 */
#include "engine/physics/polygon_tools.h"

#include <algorithm>
#include <cmath>

namespace kelp::polygon {
namespace {

float Cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    // Counter-clockwise triangle; points on an edge count as inside so that no ear is cut
    // through a touching vertex.
    return Cross(b - a, p - a) >= 0 && Cross(c - b, p - b) >= 0 && Cross(a - c, p - c) >= 0;
}

}  // namespace

float SignedArea2(const std::vector<Vec2>& pts) {
    float a = 0;
    // Shoelace sum, with the last point wrapping to the first: the square (0,0), (1,0), (1,1),
    // (0,1) gives 0 + 1 + 1 + 0 = 2.
    for (std::size_t i = 0, n = pts.size(); i < n; ++i) a += Cross(pts[i], pts[(i + 1) % n]);
    return a;
}

std::vector<Vec2> WeldPoints(const std::vector<Vec2>& pts, float minDistance, bool closed) {
    std::vector<Vec2> out;
    out.reserve(pts.size());
    // Distance is taken from the last kept point, so small steps add up: with minDistance 1, x =
    // 0, 0.6, 1.2 keeps 0 and 1.2.
    for (Vec2 p : pts)
        if (out.empty() || (p - out.back()).Length() > minDistance) out.push_back(p);
    // Several trailing points may crowd the first one, hence a loop. The first point stays, so the
    // result can have fewer than three points.
    if (closed)
        while (out.size() > 1 && (out.back() - out.front()).Length() <= minDistance) out.pop_back();
    return out;
}

bool IsConvex(const std::vector<Vec2>& pts) {
    const std::size_t n = pts.size();
    if (n < 3) return false;
    float sign = 0;
    for (std::size_t i = 0; i < n; ++i) {
        float c = Cross(pts[(i + 1) % n] - pts[i], pts[(i + 2) % n] - pts[(i + 1) % n]);
        if (c == 0) return false;
        if (sign == 0)
            sign = c;
        else if ((c > 0) != (sign > 0))
            return false;
    }
    return true;
}

bool Triangulate(const std::vector<Vec2>& input, std::vector<std::vector<Vec2>>& out) {
    std::vector<Vec2> pts = input;
    if (pts.size() < 3) return false;
    // The ear test takes a positive turn for a convex corner, which holds only in
    // counter-clockwise order.
    if (SignedArea2(pts) < 0) std::reverse(pts.begin(), pts.end());
    std::vector<std::size_t> idx(pts.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    // Each pass removes one index or returns, so n - 3 passes are enough and this bound is a
    // backstop.
    std::size_t guard = idx.size() * idx.size() + 8;
    while (idx.size() > 3 && guard-- > 0) {
        bool clipped = false;
        const std::size_t n = idx.size();
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 a = pts[idx[(i + n - 1) % n]], b = pts[idx[i]], c = pts[idx[(i + 1) % n]];
            float turn = Cross(b - a, c - b);
            if (turn <= 0) continue;  // reflex or flat: not an ear
            bool empty = true;
            for (std::size_t k = 0; k < n && empty; ++k) {
                std::size_t j = idx[k];
                // Corners are skipped by index, not position: another vertex at the same spot as a
                // corner still blocks the ear.
                if (j == idx[(i + n - 1) % n] || j == idx[i] || j == idx[(i + 1) % n]) continue;
                if (InTriangle(pts[j], a, b, c)) empty = false;
            }
            if (!empty) continue;
            out.push_back({a, b, c});
            idx.erase(idx.begin() + static_cast<long>(i));
            clipped = true;
            // The erase makes n and the neighbour positions stale, so the search starts over on
            // the shorter outline.
            break;
        }
        if (!clipped) {
            // Only flat vertices left to cut: drop one, it adds no area.
            bool dropped = false;
            for (std::size_t i = 0; i < n; ++i) {
                Vec2 a = pts[idx[(i + n - 1) % n]], b = pts[idx[i]], c = pts[idx[(i + 1) % n]];
                if (Cross(b - a, c - b) == 0) {
                    idx.erase(idx.begin() + static_cast<long>(i));
                    dropped = true;
                    break;
                }
            }
            // Triangles cut so far stay in `out` on this path.
            if (!dropped) return false;
        }
    }
    if (idx.size() == 3) {
        Vec2 a = pts[idx[0]], b = pts[idx[1]], c = pts[idx[2]];
        if (Cross(b - a, c - b) > 0) out.push_back({a, b, c});
    }
    return !out.empty();
}

void LoopIndex::Build(const std::vector<Vec2>& pts) {
    pts_ = pts;
    rowStart_.clear();
    rowEdges_.clear();
    if (pts_.empty()) return;
    min_ = max_ = pts_[0];
    for (Vec2 p : pts_) {
        min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y)};
        max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y)};
    }
    const std::size_t n = pts_.size();
    const std::size_t rows = std::clamp<std::size_t>(n / 2, 1, 4096);
    const float height = max_.y - min_.y;
    // An outline of zero height puts everything in row 0, and having only horizontal edges it
    // contains no point.
    invRowHeight_ = height > 0 ? static_cast<float>(rows) / height : 0;
    auto rowOf = [&](float y) {
        long r = static_cast<long>((y - min_.y) * invRowHeight_);
        return static_cast<std::size_t>(std::clamp<long>(r, 0, static_cast<long>(rows) - 1));
    };
    std::vector<std::vector<Edge>> bins(rows);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 a = pts_[i], b = pts_[(i + 1) % n];
        if (a.y == b.y) continue;  // never crosses a horizontal test line
        Edge e{a.x, a.y, b.y, (b.x - a.x) / (b.y - a.y)};
        // An edge goes into each row it touches. With min_.y 0 and 5 rows per unit, y from 1 to
        // 1.5 fills rows 5 to 7.
        std::size_t r0 = rowOf(std::min(a.y, b.y)), r1 = rowOf(std::max(a.y, b.y));
        for (std::size_t r = r0; r <= r1; ++r) bins[r].push_back(e);
    }
    // Row r owns rowEdges_ from rowStart_[r] up to rowStart_[r + 1]; an empty row repeats the
    // offset.
    rowStart_.push_back(0);
    for (auto& b : bins) {
        rowEdges_.insert(rowEdges_.end(), b.begin(), b.end());
        rowStart_.push_back(static_cast<uint32_t>(rowEdges_.size()));
    }
}

// Counts edges crossed to the right of the point; an odd count means inside. On an upright box the
// left and bottom sides count as inside, the right and top sides as outside.
bool LoopIndex::Contains(Vec2 p) const {
    if (rowStart_.empty() || p.x < min_.x || p.x > max_.x || p.y < min_.y || p.y > max_.y)
        return false;
    const std::size_t rows = rowStart_.size() - 1;
    // Must match the row formula in Build, or edges would be missed. The bounds check above keeps
    // the value from being negative, and y at max_.y falls back to the last row.
    std::size_t row = static_cast<std::size_t>((p.y - min_.y) * invRowHeight_);
    if (row >= rows) row = rows - 1;
    bool inside = false;
    for (uint32_t k = rowStart_[row], end = rowStart_[row + 1]; k < end; ++k) {
        const Edge& e = rowEdges_[k];
        // Half-open in y so that a vertex on the test line is counted once.
        if ((e.ay > p.y) == (e.by > p.y)) continue;
        // An edge from (2,0) to (4,2) has dxdy 1, so at y = 1 it sits at x = 3: it toggles for a
        // point at x = 1 but not at x = 5.
        if (e.ax + (p.y - e.ay) * e.dxdy > p.x) inside = !inside;
    }
    return inside;
}

}  // namespace kelp::polygon
