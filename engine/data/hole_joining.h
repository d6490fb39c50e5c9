#pragma once
// Internal to engine/data: holes joined into the outlines around them by zero-width cuts, so
// that each piece of ground is one closed outline. Used by the tile outlines.
#include <cstddef>
#include <vector>

#include "engine/data/tile_outlines.h"

namespace kelp::tiled {

using Ring = std::vector<Point2>;

struct JoinedRings {
    /// Every outline, in the order given, with the holes inside it joined in.
    std::vector<Ring> outers;
    /// The holes that lie in no outline (only where outlines cross), in the order given.
    std::vector<std::size_t> loose;
};

/// Joins each hole (clockwise) into the outline (counter-clockwise) around it, rightmost hole
/// first. A hole whose rightmost point lies on an outline or on a hole already joined goes in
/// at that point; any other by a cut from that point straight to the right, to the first point
/// of an outline or of a joined hole that the cut meets. Points are on a whole-number lattice;
/// rings neither cross nor repeat a point in a row. Time near-linear in the points: the places
/// where rings meet each hole's line are found once, by line, and the outlines are linked
/// lists that take a hole in at once.
JoinedRings JoinHoles(std::vector<Ring> outers, const std::vector<Ring>& holes);

}  // namespace kelp::tiled
