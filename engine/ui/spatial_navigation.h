#pragma once
// Which button an arrow key moves to: the nearest one in that direction, preferring those in
// the same row (or column); past the last one the selection wraps round to the far end of
// the row (or column).
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/ui_rect.h"

namespace kelp {

/// The index in `rects` that an arrow in `direction` ((0, 1) up, (1, 0) right, ...; screen
/// origin bottom left) moves to from `rects[from]`; -1 when none is there.
int NearestInDirection(const std::vector<ScreenRect>& rects, int from, Vec2 direction);

}  // namespace kelp
