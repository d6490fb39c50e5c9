// Merged tile collision: outlines of the union of solid cells, checked against the cells they
// came from by area, by which points they enclose, by what lies on either side of each edge,
// and by how few points they need.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/tile_outlines.h"

namespace kelp::tiled {
namespace {

// Cell art, top row first: '#' full, '/' rising to the right, '\' rising to the left,
// 'v' the low half of a half slope (0 to 0.5), '^' its high half (0.5 to 1), '.' empty.
std::vector<Point2> ShapeOf(char c) {
    switch (c) {
        case '/':
            return {{0, 0}, {1, 0}, {1, 1}};
        case '\\':
            return {{0, 0}, {1, 0}, {0, 1}};
        case 'v':
            return {{0, 0}, {1, 0}, {1, 0.5}};
        case '^':
            return {{0, 0}, {1, 0}, {1, 1}, {0, 0.5}};
        default:
            return {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    }
}

std::vector<SolidCell> Cells(const std::vector<std::string>& art) {
    std::vector<SolidCell> out;
    const int h = static_cast<int>(art.size());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < static_cast<int>(art[r].size()); ++c) {
            char ch = art[r][c];
            if (ch == '.') continue;
            SolidCell cell{c, h - 1 - r, {}};
            if (ch != '#') cell.shape = ShapeOf(ch);
            out.push_back(cell);
        }
    return out;
}

template <class P>
bool InPolygon(const std::vector<P>& poly, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

/// Whether the art is solid at (x, y), in cell units with y up.
bool ArtSolid(const std::vector<std::string>& art, double x, double y) {
    const int h = static_cast<int>(art.size());
    const int col = static_cast<int>(std::floor(x)), up = static_cast<int>(std::floor(y));
    const int r = h - 1 - up;
    if (r < 0 || r >= h || col < 0 || col >= static_cast<int>(art[r].size())) return false;
    const char ch = art[r][col];
    return ch != '.' && InPolygon(ShapeOf(ch), x - col, y - up);
}

/// Every edge of a closed outline has solid on its left and empty space on its right, or is
/// one side of a zero-width cut through solid (its reverse is in the same outline). A cut that
/// ran through or along empty space would be an invisible wall there.
void ExpectEdgesBoundSolid(const std::vector<Outline>& outlines,
                           const std::vector<std::string>& art) {
    for (const Outline& o : outlines) {
        if (!o.loop) continue;
        std::map<std::pair<std::pair<float, float>, std::pair<float, float>>, int> edges;
        const std::size_t n = o.points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 a = o.points[i], b = o.points[(i + 1) % n];
            ++edges[{{a.x, a.y}, {b.x, b.y}}];
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 a = o.points[i], b = o.points[(i + 1) % n];
            const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
            ASSERT_GT(len, 0) << "a repeated point at " << a.x << ", " << a.y;
            const bool cut = edges.count({{b.x, b.y}, {a.x, a.y}}) > 0;
            for (double t : {0.3141, 0.5123, 0.7071}) {
                const double mx = a.x + dx * t, my = a.y + dy * t, e = 1e-3;
                const bool left = ArtSolid(art, mx - dy / len * e, my + dx / len * e);
                const bool right = ArtSolid(art, mx + dy / len * e, my - dx / len * e);
                EXPECT_TRUE(left && (!right || cut))
                    << "edge " << a.x << "," << a.y << " to " << b.x << "," << b.y
                    << (left ? "" : " has no solid on its left")
                    << (left && right ? " runs through solid without its reverse" : "");
            }
        }
    }
}

bool Covered(const std::vector<Outline>& outlines, double x, double y) {
    for (const Outline& o : outlines)
        if (o.loop && InPolygon(o.points, x, y)) return true;
    return false;
}

double Area(const Outline& o) {
    double s = 0;
    for (std::size_t i = 0; i < o.points.size(); ++i) {
        const Vec2& p = o.points[i];
        const Vec2& q = o.points[(i + 1) % o.points.size()];
        s += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return s / 2;
}

struct MergeCase {
    const char* name;
    std::vector<std::string> art;
    int loops;
    int points;  // over all loops; -1 when holes make the count a detail
};

TEST(MergeSolidCells, OutlinesCoverExactlyTheCells) {
    const MergeCase cases[] = {
        {"a run of ten tiles is one box", {"##########"}, 1, 4},
        {"a step is one outline of six corners", {"#...", "####"}, 1, 6},
        {"two islands stay apart", {"##..##"}, 2, 8},
        {"a thick block has no inner edges", {"####", "####", "####"}, 1, 4},
        {"a cave is joined into its outline", {"####", "#..#", "####"}, 1, -1},
        {"two caves side by side", {"#######", "#..#..#", "#######"}, 1, -1},
        {"caves one above the other", {"####", "#..#", "####", "#.##", "####"}, 1, -1},
        {"an island inside a cave", {"#####", "#...#", "#.#.#", "#...#", "#####"}, 2, -1},
        {"tiles meeting at a corner make one outline", {"#.", ".#"}, 1, -1},
        {"a cave open at one corner", {"###", "#.#", "##."}, 1, -1},
        {"a ramp onto a plateau", {"./#", "###"}, 1, 6},
        {"a ramp down from a plateau", {"#\\.", "###"}, 1, 6},
        {"two half slopes in line are one edge", {"v^#", "###"}, 1, 5},
        {"a lone slope tile", {"/"}, 1, 3},
        {"a cave under a slope", {"./##", "####", "#..#", "####"}, 1, -1},
        {"a cave open at its top right corner", {"##.", "#.#", "###"}, 1, -1},
        {"caves meeting at a corner", {"#####", "#.###", "##.##", "#####"}, 1, -1},
        {"a checkerboard needs no cuts: four corners a tile",
         {"#.#.#", ".#.#.", "#.#.#", ".#.#.", "#.#.#"},
         1,
         52},
        {"a lattice of walls: a cave in every gap",
         {"#####", "#.#.#", "#####", "#.#.#", "#####"},
         1,
         -1},
        {"a slope's point touching a cave's corner", {"####", "#.\\#", "#.##", "####"}, 1, -1},
        {"an island touching its cave's wall at a corner",
         {"######", "#...##", "#..#.#", "#....#", "######"},
         1,
         -1},
        {"islands in a cave touching each other at a corner",
         {"######", "#....#", "#.#..#", "#..#.#", "#....#", "######"},
         2,
         -1},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SolidCell> cells = Cells(c.art);
        std::vector<Outline> out = MergeSolidCells(cells);

        int loops = 0, points = 0;
        double area = 0;
        for (const Outline& o : out) {
            EXPECT_TRUE(o.loop) << "an open outline";
            if (!o.loop) continue;
            ++loops;
            points += static_cast<int>(o.points.size());
            EXPECT_GT(Area(o), 0) << "outlines run counter-clockwise";
            area += Area(o);
        }
        EXPECT_EQ(loops, c.loops);
        if (c.points >= 0) {
            EXPECT_EQ(points, c.points);
        }

        double expectArea = 0;
        for (const SolidCell& s : cells) {
            std::vector<Point2> shape = s.shape.empty() ? ShapeOf('#') : s.shape;
            double a = 0;
            for (std::size_t i = 0; i < shape.size(); ++i)
                a += shape[i].x * shape[(i + 1) % shape.size()].y -
                     shape[(i + 1) % shape.size()].x * shape[i].y;
            expectArea += a / 2;
        }
        EXPECT_NEAR(area, expectArea, 1e-6);
        ExpectEdgesBoundSolid(out, c.art);

        // Points off every grid line and diagonal, in and around every cell of the art.
        const int h = static_cast<int>(c.art.size());
        const double probes[][2] = {{0.2, 0.15}, {0.8, 0.3},  {0.3, 0.8},
                                    {0.9, 0.62}, {0.45, 0.2}, {0.1, 0.95}};
        for (int r = 0; r < h; ++r)
            for (int col = 0; col < static_cast<int>(c.art[r].size()); ++col)
                for (auto& p : probes) {
                    char ch = c.art[r][col];
                    bool solid = ch != '.' && InPolygon(ShapeOf(ch), p[0], p[1]);
                    double x = col + p[0], y = (h - 1 - r) + p[1];
                    EXPECT_EQ(Covered(out, x, y), solid) << "at " << x << ", " << y;
                }
    }
}

TEST(MergeSolidCells, NoCellsNoOutlines) {
    EXPECT_TRUE(MergeSolidCells({}).empty());
}

TEST(MergeSolidCells, LargeCheckerboardsAndLatticesAreOneOutlineCoveringTheirTiles) {
    // Every empty cell inside is a cave: on a checkerboard the caves touch each other at their
    // corners, in a lattice they are walled apart and each needs a cut.
    struct Board {
        const char* name;
        bool (*solid)(int col, int row);
        int pointsPerTile;  // -1 when cuts make the count a detail
    };
    const Board boards[] = {
        {"checkerboard", [](int col, int row) { return (col + row) % 2 == 0; }, 4},
        {"lattice", [](int col, int row) { return col % 2 == 0 || row % 2 == 0; }, -1},
    };
    for (const Board& b : boards) {
        SCOPED_TRACE(b.name);
        std::vector<std::string> art(61, std::string(83, '.'));
        for (int r = 0; r < 61; ++r)
            for (int c = 0; c < 83; ++c)
                if (b.solid(c, r)) art[r][c] = '#';
        std::vector<SolidCell> cells = Cells(art);
        std::vector<Outline> out = MergeSolidCells(cells);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_TRUE(out[0].loop);
        EXPECT_NEAR(Area(out[0]), static_cast<double>(cells.size()), 1e-3);
        if (b.pointsPerTile > 0) {
            EXPECT_EQ(out[0].points.size(), cells.size() * 4);
        }
        ExpectEdgesBoundSolid(out, art);
        for (int i = 0; i < 2000; ++i) {
            double x = std::fmod(i * 0.6180339887, 1.0) * 83,
                   y = std::fmod(i * 0.7548776662, 1.0) * 61;
            EXPECT_EQ(Covered(out, x, y), ArtSolid(art, x, y)) << "at " << x << ", " << y;
        }
    }
}

TEST(MergeSolidCells, ShapesAreSnappedSoNeighboursCancel) {
    // A slope drawn a hair off the cell edge still joins its neighbour without a sliver.
    std::vector<SolidCell> cells{{0, 0, {{0, 0}, {1.0000001, 0}, {0.9999999, 1}}}, {1, 0, {}}};
    std::vector<Outline> out = MergeSolidCells(cells);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].points.size(), 4u);  // (0,0) (2,0) (2,1) (1,1)
    EXPECT_NEAR(Area(out[0]), 1.5, 1e-6);
}

struct SpanCase {
    const char* name;
    std::vector<Span> in;
    std::vector<Span> out;
};

TEST(MergeSpans, TouchingSpansAtOneHeightJoin) {
    const SpanCase cases[] = {
        {"a run of planks", {{2, 3, 5}, {0, 1, 5}, {1, 2, 5}}, {{0, 3, 5}}},
        {"a gap keeps them apart", {{0, 1, 5}, {2, 3, 5}}, {{0, 1, 5}, {2, 3, 5}}},
        {"different heights stay apart", {{0, 1, 5}, {1, 2, 6}}, {{0, 1, 5}, {1, 2, 6}}},
        {"overlaps join", {{0, 2, 1}, {1, 3, 1}}, {{0, 3, 1}}},
        {"empty spans go", {{1, 1, 1}}, {}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Span> got = MergeSpans(c.in);
        ASSERT_EQ(got.size(), c.out.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x0, c.out[i].x0);
            EXPECT_EQ(got[i].x1, c.out[i].x1);
            EXPECT_EQ(got[i].y, c.out[i].y);
        }
    }
}

}  // namespace
}  // namespace kelp::tiled
