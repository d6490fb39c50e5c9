#pragma once
// Internal to engine/physics: plane geometry for building fixtures from level outlines.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace kelp::polygon {

/// Twice the signed area: positive for counter-clockwise.
float SignedArea2(const std::vector<Vec2>& pts);
/// Drops points closer than `minDistance` to the previous kept one (and, for closed outlines,
/// the last when it repeats the first).
std::vector<Vec2> WeldPoints(const std::vector<Vec2>& pts, float minDistance, bool closed);
/// True for a strictly convex polygon of either winding (no collinear neighbours).
bool IsConvex(const std::vector<Vec2>& pts);
/// Ear clipping of a simple polygon (either winding) into counter-clockwise triangles. Returns
/// false when the outline is not simple enough to clip.
bool Triangulate(const std::vector<Vec2>& pts, std::vector<std::vector<Vec2>>& out);

/// Point-in-outline test for a closed outline, with the edges binned by rows of y so that a
/// test looks at the few edges crossing the point's row.
class LoopIndex {
  public:
    void Build(const std::vector<Vec2>& pts);
    bool Contains(Vec2 p) const;
    const std::vector<Vec2>& points() const { return pts_; }
    Vec2 min() const { return min_; }
    Vec2 max() const { return max_; }

  private:
    /// An edge that crosses the row, as the crossing test needs it.
    struct Edge {
        float ax, ay, by;  // start x, start y, end y
        float dxdy;        // run over rise (the edge is not horizontal)
    };
    std::vector<Vec2> pts_;
    std::vector<uint32_t> rowStart_;  // rows + 1 offsets into rowEdges_
    std::vector<Edge> rowEdges_;
    Vec2 min_{}, max_{};
    float invRowHeight_ = 1;
};

}  // namespace kelp::polygon
