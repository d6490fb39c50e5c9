/*
 * Traces the union of solid cells by letting shared edges cancel. Cell shapes become
 * counter-clockwise lattice rings; their horizontal and vertical edges are gathered by line and
 * summed, while slanted ones go straight to the edge list. The surviving edges are chained into
 * rings, simplified, and split by the sign of their area, and the holes are handed to JoinHoles
 * before scaling back to cell units. One-way spans take a separate path: a sort followed by one
 * merging sweep.
 */
#include "engine/data/tile_outlines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "engine/data/hole_joining.h"

namespace kelp::tiled {
namespace {

// Shapes are snapped to a lattice of 1/1024 cell, so that edges shared by neighbouring cells
// are exactly equal and cancel, and turn tests are exact.
constexpr int64_t kLattice = 1024;

// Ordered by x, then y, so that a point can key the map used to chain edges.
struct IP {
    int64_t x = 0, y = 0;
    bool operator==(const IP&) const = default;
    bool operator<(const IP& o) const { return x != o.x ? x < o.x : y < o.y; }
};

// Directed from a to b, with the solid on the left; chaining and the sign of a ring's area both
// rely on this.
struct Edge {
    IP a, b;
};

int64_t Snap(double v) {
    return static_cast<int64_t>(std::llround(v * static_cast<double>(kLattice)));
}

// Positive when o, a, b turn left, negative when they turn right, exactly zero when they are
// collinear.
int64_t Cross(IP o, IP a, IP b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Twice the signed area, positive for counter-clockwise rings: a full cell gives 2 * 1024 * 1024 =
// 2097152.
double Area2(const std::vector<IP>& r) {
    double s = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const IP& p = r[i];
        const IP& q = r[(i + 1) % r.size()];
        s += static_cast<double>(p.x) * static_cast<double>(q.y) -
             static_cast<double>(q.x) * static_cast<double>(p.y);
    }
    return s;
}

/// The cell's outline on the lattice, counter-clockwise, without repeated points; empty when
/// it encloses nothing.
std::vector<IP> CellRing(const SolidCell& c) {
    std::vector<IP> r;
    // The offset is added in whole lattice units, so neighbours agree exactly on a shared side:
    // columns 2 and 3 both put it at x = 3072.
    const int64_t ox = static_cast<int64_t>(c.col) * kLattice;
    const int64_t oy = static_cast<int64_t>(c.row) * kLattice;
    if (c.shape.empty()) {
        r = {{ox, oy}, {ox + kLattice, oy}, {ox + kLattice, oy + kLattice}, {ox, oy + kLattice}};
        return r;
    }
    for (const Point2& p : c.shape) {
        // std::clamp lets NaN through and llround has no defined result for it, so non-finite
        // coordinates become 0 first.
        double x = std::isfinite(p.x) ? std::clamp(p.x, 0.0, 1.0) : 0.0;
        double y = std::isfinite(p.y) ? std::clamp(p.y, 0.0, 1.0) : 0.0;
        IP q{ox + Snap(x), oy + Snap(y)};
        if (r.empty() || !(r.back() == q)) r.push_back(q);
    }
    while (r.size() > 1 && r.front() == r.back()) r.pop_back();
    if (r.size() < 3) return {};
    double a = Area2(r);
    if (a == 0) return {};
    // One winding for all cells makes neighbours run along a shared side in opposite directions,
    // which is what lets it cancel.
    if (a < 0) std::reverse(r.begin(), r.end());
    return r;
}

/// Axis-parallel edges on one line, cut at every end point on that line; opposite pieces cancel.
struct LineEdges {
    std::vector<int64_t> cuts;
    struct Piece {
        int64_t lo, hi;
        // +1 when the edge runs towards larger coordinates, -1 when it runs back; lo < hi either
        // way.
        int dir;
    };
    std::vector<Piece> pieces;
};

// Sums directions over the intervals between cuts with a difference array. With +1 on 0..1024 and
// -1 on 0..512, the cuts are 0, 512, 1024 and the running sums 0 and 1, so only 512 to 1024 is
// emitted.
void EmitLine(const LineEdges& line, bool horizontal, int64_t at, std::vector<Edge>& out) {
    std::vector<int64_t> cuts = line.cuts;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<int> diff(cuts.size() + 1, 0);
    auto index = [&](int64_t v) {
        return static_cast<std::size_t>(std::lower_bound(cuts.begin(), cuts.end(), v) -
                                        cuts.begin());
    };
    for (const auto& p : line.pieces) {
        diff[index(p.lo)] += p.dir;
        diff[index(p.hi)] -= p.dir;
    }
    int cover = 0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        cover += diff[k];
        if (cover == 0) continue;
        IP lo = horizontal ? IP{cuts[k], at} : IP{at, cuts[k]};
        IP hi = horizontal ? IP{cuts[k + 1], at} : IP{at, cuts[k + 1]};
        // Only the sign counts: a cell listed twice gives a sum of 2 but still one edge.
        if (cover > 0)
            out.push_back({lo, hi});
        else
            out.push_back({hi, lo});
    }
}

/// Drops points that lie on a straight run (or on a zero-width spike) between their neighbours.
void Simplify(std::vector<IP>& r) {
    // Passes repeat because dropping a point gives its neighbours new neighbours, which may now be
    // collinear or equal.
    bool changed = true;
    while (changed && r.size() >= 3) {
        changed = false;
        std::vector<IP> out;
        out.reserve(r.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            const IP& prev = out.empty() ? r.back() : out.back();
            const IP& cur = r[i];
            const IP& next = r[(i + 1) % r.size()];
            if (cur == prev || Cross(prev, cur, next) == 0) {
                changed = true;
                continue;
            }
            out.push_back(cur);
        }
        r.swap(out);
    }
    if (r.size() < 3) r.clear();
}

// Signed angle from a-b to b-c: negative for a right turn, 0 for straight on, positive for a left
// turn.
double TurnAngle(IP a, IP b, IP c) {
    double dx1 = static_cast<double>(b.x - a.x), dy1 = static_cast<double>(b.y - a.y);
    double dx2 = static_cast<double>(c.x - b.x), dy2 = static_cast<double>(c.y - b.y);
    return std::atan2(dx1 * dy2 - dy1 * dx2, dx1 * dx2 + dy1 * dy2);
}

using DRing = Ring;

Outline ToOutline(const DRing& r, bool loop) {
    Outline o;
    o.loop = loop;
    o.points.reserve(r.size() + 1);
    const double s = 1.0 / static_cast<double>(kLattice);
    for (const Point2& p : r)
        o.points.push_back({static_cast<float>(p.x * s), static_cast<float>(p.y * s)});
    // An open polyline has no implied closing edge, so the first point is repeated.
    if (!loop && !r.empty()) o.points.push_back(o.points.front());
    return o;
}

}  // namespace

std::vector<Outline> MergeSolidCells(const std::vector<SolidCell>& cells) {
    // 1. Every cell's edges; the axis-parallel ones are gathered by line to cancel.
    std::map<int64_t, LineEdges> rows, cols;
    std::vector<Edge> edges;
    for (const SolidCell& c : cells) {
        std::vector<IP> r = CellRing(c);
        for (std::size_t i = 0; i < r.size(); ++i) {
            IP a = r[i], b = r[(i + 1) % r.size()];
            if (a.y == b.y) {
                LineEdges& l = rows[a.y];
                l.cuts.push_back(a.x);
                l.cuts.push_back(b.x);
                l.pieces.push_back({std::min(a.x, b.x), std::max(a.x, b.x), b.x > a.x ? 1 : -1});
            } else if (a.x == b.x) {
                LineEdges& l = cols[a.x];
                l.cuts.push_back(a.y);
                l.cuts.push_back(b.y);
                l.pieces.push_back({std::min(a.y, b.y), std::max(a.y, b.y), b.y > a.y ? 1 : -1});
            } else {
                // A slanted edge crosses the inside of its own cell, so no neighbouring cell can
                // hold its reverse.
                edges.push_back({a, b});
            }
        }
    }
    // Must wait until all cells are gathered, since a later cell may still cancel part of a line.
    for (auto& [y, line] : rows) EmitLine(line, true, y, edges);
    for (auto& [x, line] : cols) EmitLine(line, false, x, edges);

    // 2. Edges chained into rings (solid on the left). Where several rings meet at a point the
    // sharpest right turn is taken, which joins ground touching at a corner into one ring; the
    // rings that still share a point (a cave touching another cave or the outside at a corner)
    // are joined there in step 4.
    std::map<IP, std::vector<std::size_t>> from;
    for (std::size_t i = 0; i < edges.size(); ++i) from[edges[i].a].push_back(i);
    std::vector<char> used(edges.size(), 0);
    std::vector<std::vector<IP>> rings;
    std::vector<std::vector<IP>> broken;
    for (std::size_t e0 = 0; e0 < edges.size(); ++e0) {
        if (used[e0]) continue;
        used[e0] = 1;
        std::vector<IP> ring{edges[e0].a};
        std::size_t cur = e0;
        bool closed = false;
        for (std::size_t steps = 0; steps <= edges.size(); ++steps) {
            const IP v = edges[cur].b;
            std::size_t best = edges.size();
            double bestTurn = INFINITY;
            for (std::size_t cand : from[v]) {
                // The starting edge stays a candidate although used, since choosing it again is
                // what closes the ring.
                if (used[cand] && cand != e0) continue;
                double t = TurnAngle(edges[cur].a, v, edges[cand].b);
                // For cells (0,0) and (1,1), arriving upwards at their common corner, the first
                // cell's top turns left (+pi/2) and the second's bottom turns right (-pi/2); the
                // right turn wins and one ring goes round both.
                if (t < bestTurn) {
                    bestTurn = t;
                    best = cand;
                }
            }
            if (best == edges.size()) break;
            // Merely passing through the start point does not close the ring; the starting edge
            // must also be the sharpest right turn there.
            if (best == e0) {
                closed = true;
                break;
            }
            used[best] = 1;
            ring.push_back(edges[best].a);
            cur = best;
        }
        if (closed) {
            rings.push_back(std::move(ring));
        } else {
            // The ring holds only the start points of its edges, so an unclosed chain still needs
            // its last end point.
            ring.push_back(edges[cur].b);
            broken.push_back(std::move(ring));
        }
    }

    // 3. Straight runs merged; outlines (counter-clockwise) and holes (clockwise) apart.
    std::vector<DRing> outers, holes;
    for (auto& r : rings) {
        Simplify(r);
        if (r.size() < 3) continue;
        double a = Area2(r);
        if (a == 0) continue;
        DRing d;
        d.reserve(r.size());
        for (const IP& p : r) d.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
        // With solid on the left, an outer boundary has positive area and a hole negative.
        if (a > 0) {
            outers.push_back(std::move(d));
        } else {
            holes.push_back(std::move(d));
        }
    }

    // 4. Holes joined into the outlines around them.
    JoinedRings joined = JoinHoles(std::move(outers), holes);
    std::vector<Outline> out;
    // The loose indices refer to holes, which is why it is passed by reference and kept, while
    // outers is moved.
    for (std::size_t h : joined.loose) out.push_back(ToOutline(holes[h], false));
    for (const DRing& r : joined.outers) out.push_back(ToOutline(r, true));
    for (auto& r : broken) {
        DRing d;
        for (const IP& p : r) d.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
        Outline o = ToOutline(d, false);
        o.points.pop_back();  // an open chain ends where it ends
        if (o.points.size() >= 2) out.push_back(std::move(o));
    }
    return out;
}

// Sorting puts spans of one height side by side in x order, so comparing with the last output is
// enough: 0..1, 1..2 and 4..5 become 0..2 and 4..5.
std::vector<Span> MergeSpans(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    std::vector<Span> out;
    for (const Span& s : spans) {
        // Written as a negation so that a NaN x1 is dropped along with empty and reversed spans.
        if (!(s.x1 > s.x0)) continue;
        // Heights must match exactly; only the gap in x has a tolerance.
        if (!out.empty() && out.back().y == s.y && s.x0 <= out.back().x1 + 1e-9) {
            // The maximum matters when a span lies within the previous one: 0..5 followed by 1..2
            // must still end at 5.
            out.back().x1 = std::max(out.back().x1, s.x1);
        } else {
            out.push_back(s);
        }
    }
    return out;
}

}  // namespace kelp::tiled
