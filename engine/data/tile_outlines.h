#pragma once
// Level collision from tile cells: the union of the solid cells' shapes traced into a few
// closed outlines (one per connected piece, holes joined in), and the tops of one-way cells
// merged into long spans. Everything is in cell units: x right, y up, cell (c, r) covering
// [c, c+1] x [r, r+1].
#include <vector>

#include "engine/core/math.h"

namespace kelp::tiled {

struct Point2 {
    double x = 0, y = 0;
    bool operator==(const Point2&) const = default;
};

/// One solid cell and its shape: a simple polygon inside the unit square, in the cell's own
/// coordinates (0..1 both ways, y up), either winding. An empty shape fills the cell.
struct SolidCell {
    int col = 0;
    int row = 0;
    std::vector<Point2> shape;
};

/// One outline of the merged solid: with `loop`, a closed counter-clockwise outline whose
/// inside is solid (holes are joined to it where they touch it or by zero-width cuts through
/// solid, so the outline may touch itself); without, an open polyline (the last point repeats
/// the first when it closes).
struct Outline {
    std::vector<Vec2> points;
    bool loop = true;
};

/// The boundary of the union of the cells, with collinear runs merged into single edges.
std::vector<Outline> MergeSolidCells(const std::vector<SolidCell>& cells);

/// A horizontal segment at height y from x0 to x1 (x0 < x1).
struct Span {
    double x0 = 0, x1 = 0, y = 0;
};

/// Spans at the same height that touch or overlap, merged; sorted by height, then x.
std::vector<Span> MergeSpans(std::vector<Span> spans);

}  // namespace kelp::tiled
