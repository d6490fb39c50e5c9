// Where an arrow moves the selection, on the shapes panels have: a column, a grid, rows of
// unequal length (the options panel), and a lone button.
#include <gtest/gtest.h>

#include "engine/ui/spatial_navigation.h"

namespace kelp {
namespace {

/// A 20 x 10 box centred on (x, y).
ScreenRect Box(float x, float y, float w = 20, float h = 10) {
    return {x - w / 2, y - h / 2, w, h};
}

constexpr Vec2 kUp{0, 1}, kDown{0, -1}, kLeft{-1, 0}, kRight{1, 0};

TEST(SpatialNavigationTest, MovesToTheNearestButtonThatWayAndWrapsInItsRowOrColumn) {
    const std::vector<ScreenRect> column = {Box(0, 60), Box(0, 30), Box(0, 0)};
    const std::vector<ScreenRect> grid = {Box(0, 20), Box(40, 20), Box(0, 0), Box(40, 0)};
    // Options-like: two small buttons in each of two rows, a wide toggle below them, then a
    // row of two wide buttons.
    const std::vector<ScreenRect> rows = {
        Box(30, 100),        Box(98, 100),          Box(30, 78),         Box(98, 78),
        Box(64, 56, 60, 16), Box(-60, 10, 100, 18), Box(60, 10, 100, 18)};
    struct Case {
        const char* what;
        const std::vector<ScreenRect>& rects;
        int from;
        Vec2 dir;
        int to;
    } cases[] = {
        {"column down", column, 0, kDown, 1},
        {"column up", column, 2, kUp, 1},
        {"column past the bottom wraps to the top", column, 2, kDown, 0},
        {"column past the top wraps to the bottom", column, 0, kUp, 2},
        {"column sideways: nothing there", column, 1, kRight, -1},
        {"grid right", grid, 0, kRight, 1},
        {"grid down", grid, 1, kDown, 3},
        {"grid right from the end wraps in the row", grid, 3, kRight, 2},
        {"grid up from the top wraps in the column", grid, 1, kUp, 3},
        {"rows: the same column first", rows, 1, kDown, 3},
        {"rows: into a wide toggle below", rows, 3, kDown, 4},
        {"rows: from the toggle down to the button under it", rows, 4, kDown, 6},
        {"rows: along the bottom row", rows, 6, kLeft, 5},
        {"rows: up from a bottom button to the nearest above", rows, 5, kUp, 2},
        {"rows: a lone toggle sideways reaches the nearest slanting that way", rows, 4, kRight, 3},
        {"rows: down past the last row wraps to the top, the most in line", rows, 6, kDown, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestInDirection(c.rects, c.from, c.dir), c.to) << c.what;
    EXPECT_EQ(NearestInDirection({Box(0, 0)}, 0, kDown), -1) << "alone";
    EXPECT_EQ(NearestInDirection(column, 5, kDown), -1) << "no such start";
}

}  // namespace
}  // namespace kelp
