#include "engine/data/hole_joining.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace kelp::tiled {
namespace {

double Angle(Point2 from, Point2 to) {
    return std::atan2(to.y - from.y, to.x - from.x);
}

double Wrap(double a) {
    constexpr double kTwoPi = 6.28318530717958647692;
    while (a <= 0) a += kTwoPi;
    while (a > kTwoPi) a -= kTwoPi;
    return a;
}

/// Whether a cut arriving at `v` from straight left runs into the solid corner that the
/// outline makes there, coming from `prev` and going on to `next`.
bool CutEntersCorner(Point2 prev, Point2 v, Point2 next) {
    double out = Angle(v, next);
    double sweep = Wrap(Angle(v, prev) - out);
    double rel = Wrap(3.14159265358979323846 - out);
    return rel < sweep;
}

/// Whether the direction from `v` to `q` lies strictly inside the solid corner that the
/// outline makes at `v`, coming from `prev` and going on to `next`.
bool InCorner(Point2 prev, Point2 v, Point2 next, Point2 q) {
    double out = Angle(v, next);
    return Wrap(Angle(v, q) - out) < Wrap(Angle(v, prev) - out);
}

struct PointKey {
    double x, y;
    bool operator==(const PointKey&) const = default;
};

struct PointHash {
    std::size_t operator()(const PointKey& k) const {
        // + 0.0 makes -0 and 0, which compare equal, hash alike.
        uint64_t h = std::bit_cast<uint64_t>(k.x + 0.0) ^
                     (std::bit_cast<uint64_t>(k.y + 0.0) * 0x9E3779B97F4A7C15ull);
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 31;
        return static_cast<std::size_t>(h);
    }
};

/// Where the line of some hole's rightmost point meets a ring: at one of the ring's points,
/// or where one of its edges crosses the line.
struct Crossing {
    double x;
    int32_t ring;
    int32_t index;  // of the point, or of the edge that starts at that point
    bool vertex;
};

/// A ring edge lying along the line of some hole's rightmost point, from x0 to x1.
struct Flat {
    double x0, x1;
    Crossing at;  // the edge, as a crossing at its start
};

class Joiner {
  public:
    Joiner(std::vector<Ring>& outers, const std::vector<Ring>& holes)
        : outers_(outers),
          holes_(holes),
          outerCount_(static_cast<int32_t>(outers.size())),
          ringCount_(static_cast<int32_t>(outers.size() + holes.size())) {}

    JoinedRings Run() {
        JoinedRings result;
        const std::size_t holeCount = holes_.size();
        rightmost_.resize(holeCount);
        for (std::size_t h = 0; h < holeCount; ++h) {
            const Ring& hole = holes_[h];
            std::size_t m = 0;
            for (std::size_t i = 1; i < hole.size(); ++i)
                if (hole[i].x > hole[m].x || (hole[i].x == hole[m].x && hole[i].y > hole[m].y))
                    m = i;
            rightmost_[h] = m;
        }
        // Rightmost first, so that every cut runs through solid to a part of an outline that
        // is already joined: the holes still to come lie wholly left of the cut's start.
        std::vector<std::size_t> order(holeCount);
        for (std::size_t h = 0; h < holeCount; ++h) order[h] = h;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return holes_[a][rightmost_[a]].x > holes_[b][rightmost_[b]].x;
        });

        edgeBase_.assign(static_cast<std::size_t>(ringCount_) + 1, 0);
        for (int32_t r = 0; r < ringCount_; ++r)
            edgeBase_[r + 1] = edgeBase_[r] + static_cast<int64_t>(RingAt(r).size());
        edgeStart_.assign(static_cast<std::size_t>(edgeBase_.back()), -1);
        head_.assign(outers_.size(), -1);
        state_.assign(holeCount, State::Waiting);
        ownerOf_.assign(holeCount, -1);
        FindCrossings();

        for (std::size_t h : order) {
            const Point2 m = holes_[h][rightmost_[h]];
            const std::size_t line = LineOf(m.y);
            const std::vector<Crossing>& cs = crossings_[line];
            auto [touchLo, touchHi] =
                std::equal_range(cs.begin(), cs.end(), Crossing{m.x, 0, 0, false},
                                 [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
            bool joined = JoinTouching(h, line, touchLo, touchHi);
            if (!joined) {
                std::size_t i = NextUsable(line, static_cast<std::size_t>(touchHi - cs.begin()));
                if (i < cs.size()) {
                    const Crossing& c = cs[i];
                    const int32_t owner = OwnerOf(c);
                    EnsureList(owner);
                    joined = c.vertex ? JoinAtPoint(owner, h, RingAt(c.ring)[c.index])
                                      : JoinAtEdge(owner, h, c);
                    if (joined) ownerOf_[h] = owner;
                }
            }
            state_[h] = joined ? State::Joined : State::Loose;
            if (!joined) result.loose.push_back(h);
        }
        std::sort(result.loose.begin(), result.loose.end());

        result.outers.reserve(outers_.size());
        for (std::size_t o = 0; o < outers_.size(); ++o) {
            if (head_[o] < 0) {
                result.outers.push_back(std::move(outers_[o]));
                continue;
            }
            Ring r;
            int32_t n = head_[o];
            do {
                r.push_back(nodes_[n].p);
                n = nodes_[n].next;
            } while (n != head_[o]);
            result.outers.push_back(std::move(r));
        }
        return result;
    }

  private:
    enum class State : uint8_t { Waiting, Joined, Loose };

    /// One point of an outline being joined: the outlines are circular lists, so that a hole
    /// goes in at its place at once, and labels keep the points' order along their list.
    struct Node {
        Point2 p;
        int32_t prev = -1, next = -1;
        int32_t list = -1;
        int32_t samePoint = -1;  // the next node at the same point, of any list
        int64_t edge = -1;       // the ring edge whose part starts here; -1 for a cut
        double key = -INFINITY;  // where along that edge the part starts (-inf: at its start)
        uint64_t label = 0;
    };

    // Labels stay below 2^kLabelBits; where an insert finds no room between its neighbours'
    // labels, a range around it, widened until it is sparse enough, is spread out again, which
    // keeps an insert's cost logarithmic on average.
    static constexpr int kLabelBits = 62;

    const Ring& RingAt(int32_t r) const {
        return r < outerCount_ ? outers_[static_cast<std::size_t>(r)]
                               : holes_[static_cast<std::size_t>(r - outerCount_)];
    }

    std::size_t LineOf(double y) const {
        return static_cast<std::size_t>(std::lower_bound(lines_.begin(), lines_.end(), y) -
                                        lines_.begin());
    }

    /// Whether a crossing belongs to an outline or to a hole joined into one.
    bool Usable(const Crossing& c) const {
        return c.ring < outerCount_ ||
               state_[static_cast<std::size_t>(c.ring - outerCount_)] == State::Joined;
    }

    /// The outline that a usable crossing's ring is (or is joined into).
    int32_t OwnerOf(const Crossing& c) const {
        return c.ring < outerCount_ ? c.ring
                                    : ownerOf_[static_cast<std::size_t>(c.ring - outerCount_)];
    }

    /// Where along ring edge `index` of `ring` the point `p` on it lies, growing from the
    /// edge's start: parts of an edge are ordered by this.
    double PartKey(int32_t ring, int32_t index, Point2 p) const {
        const Ring& r = RingAt(ring);
        const Point2& a = r[static_cast<std::size_t>(index)];
        const Point2& b = r[(static_cast<std::size_t>(index) + 1) % r.size()];
        if (a.y == b.y) return b.x > a.x ? p.x : -p.x;
        return b.y > a.y ? p.y : -p.y;
    }

    /// Every place where a ring meets the line of a hole's rightmost point, by line, left to
    /// right. An edge crosses a line when its ends lie strictly on either side of it.
    void FindCrossings() {
        for (std::size_t h = 0; h < holes_.size(); ++h)
            lines_.push_back(holes_[h][rightmost_[h]].y);
        std::sort(lines_.begin(), lines_.end());
        lines_.erase(std::unique(lines_.begin(), lines_.end()), lines_.end());
        crossings_.resize(lines_.size());
        flats_.resize(lines_.size());
        for (int32_t r = 0; r < ringCount_; ++r) {
            const Ring& ring = RingAt(r);
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const Point2& a = ring[i];
                const Point2& b = ring[(i + 1) % ring.size()];
                std::size_t at = LineOf(a.y);
                if (at < lines_.size() && lines_[at] == a.y)
                    crossings_[at].push_back({a.x, r, static_cast<int32_t>(i), true});
                if (a.y == b.y) {
                    if (at < lines_.size() && lines_[at] == a.y)
                        flats_[at].push_back({std::min(a.x, b.x),
                                              std::max(a.x, b.x),
                                              {a.x, r, static_cast<int32_t>(i), false}});
                    continue;
                }
                const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
                for (auto it = std::upper_bound(lines_.begin(), lines_.end(), lo);
                     it != lines_.end() && *it < hi; ++it) {
                    double x = a.x + (*it - a.y) * (b.x - a.x) / (b.y - a.y);
                    crossings_[static_cast<std::size_t>(it - lines_.begin())].push_back(
                        {x, r, static_cast<int32_t>(i), false});
                }
            }
        }
        skip_.resize(lines_.size());
        for (std::size_t l = 0; l < lines_.size(); ++l) {
            std::sort(crossings_[l].begin(), crossings_[l].end(),
                      [](const Crossing& a, const Crossing& b) {
                          if (a.x != b.x) return a.x < b.x;
                          if (a.vertex != b.vertex) return a.vertex;
                          if (a.ring != b.ring) return a.ring < b.ring;
                          return a.index < b.index;
                      });
            std::sort(flats_[l].begin(), flats_[l].end(),
                      [](const Flat& a, const Flat& b) { return a.x0 < b.x0; });
            skip_[l].resize(crossings_[l].size() + 1);
            for (std::size_t i = 0; i < skip_[l].size(); ++i) skip_[l][i] = i;
        }
    }

    /// The first crossing from `i` on that belongs to an outline or a joined hole. Crossings
    /// of holes that joined nothing are dropped for good.
    std::size_t NextUsable(std::size_t line, std::size_t i) {
        std::vector<std::size_t>& skip = skip_[line];
        const std::vector<Crossing>& cs = crossings_[line];
        while (true) {
            std::size_t root = i;
            while (skip[root] != root) root = skip[root];
            while (skip[i] != root) {
                std::size_t up = skip[i];
                skip[i] = root;
                i = up;
            }
            i = root;
            if (i == cs.size() || cs[i].ring < outerCount_) return i;
            State s = state_[static_cast<std::size_t>(cs[i].ring - outerCount_)];
            if (s == State::Joined) return i;
            if (s == State::Loose) skip[i] = i + 1;
            ++i;  // a hole still waiting lies wholly left of every cut made now
        }
    }

    int32_t NewNode(Point2 p, int32_t list, int64_t edge, double key) {
        Node n;
        n.p = p;
        n.list = list;
        n.edge = edge;
        n.key = key;
        auto [it, fresh] = firstAt_.try_emplace(PointKey{p.x, p.y}, -1);
        n.samePoint = it->second;
        const int32_t id = static_cast<int32_t>(nodes_.size());
        it->second = id;
        nodes_.push_back(n);
        return id;
    }

    void EnsureList(int32_t o) {
        if (head_[o] >= 0) return;
        const Ring& ring = outers_[static_cast<std::size_t>(o)];
        const int32_t first = static_cast<int32_t>(nodes_.size());
        const int32_t n = static_cast<int32_t>(ring.size());
        const uint64_t step = (uint64_t{1} << kLabelBits) / (static_cast<uint64_t>(n) + 1);
        for (int32_t i = 0; i < n; ++i) {
            const int64_t edge = edgeBase_[o] + i;
            int32_t id = NewNode(ring[static_cast<std::size_t>(i)], o, edge, -INFINITY);
            edgeStart_[static_cast<std::size_t>(edge)] = id;
            nodes_[id].prev = first + (i + n - 1) % n;
            nodes_[id].next = first + (i + 1) % n;
            nodes_[id].label = step * (static_cast<uint64_t>(i) + 1);
        }
        head_[o] = first;
    }

    /// The hole's points from its rightmost (or, with `from` 1, the one after it) round to
    /// the rightmost again, as new nodes of `list`. The last is a cut's start.
    void AddHole(std::vector<int32_t>& run, std::size_t h, int32_t list, std::size_t from = 0) {
        const Ring& hole = holes_[h];
        const std::size_t m = rightmost_[h];
        const int64_t base = edgeBase_[static_cast<std::size_t>(outerCount_) + h];
        for (std::size_t k = from; k < hole.size(); ++k) {
            const std::size_t i = (m + k) % hole.size();
            const int64_t edge = base + static_cast<int64_t>(i);
            int32_t id = NewNode(hole[i], list, edge, -INFINITY);
            edgeStart_[static_cast<std::size_t>(edge)] = id;
            run.push_back(id);
        }
        run.push_back(NewNode(hole[m], list, -1, -INFINITY));
    }

    /// The node that starts the part of `edge` holding `key`; when an earlier join left a
    /// point at exactly `key`, that point's node in `split` instead.
    int32_t PartAt(int64_t edge, double key, int32_t& split) const {
        split = -1;
        auto parts = splits_.find(edge);
        if (parts == splits_.end()) return edgeStart_[static_cast<std::size_t>(edge)];
        auto after = parts->second.lower_bound(key);
        if (after != parts->second.end() && after->first == key) {
            split = after->second;
            return -1;
        }
        if (after == parts->second.begin()) return edgeStart_[static_cast<std::size_t>(edge)];
        return std::prev(after)->second;
    }

    /// Makes node `n` the start of the part of `edge` from `key` on.
    void ContinueEdge(int32_t n, int64_t edge, double key) {
        nodes_[n].edge = edge;
        nodes_[n].key = key;
        if (edge < 0) return;
        if (key == -INFINITY)
            edgeStart_[static_cast<std::size_t>(edge)] = n;
        else
            splits_[edge][key] = n;
    }

    /// Joins hole `h` without a cut where its rightmost point lies on an outline or on a hole
    /// already joined (`lo`..`hi` are the crossings of its line at that very point): the hole
    /// then goes in at that point, at the visit whose solid corner holds the hole's corner. A
    /// cut from there would run along or through the empty side of what it touches.
    bool JoinTouching(std::size_t h, std::size_t line, std::vector<Crossing>::const_iterator lo,
                      std::vector<Crossing>::const_iterator hi) {
        const Ring& hole = holes_[h];
        const std::size_t m = rightmost_[h];
        const Point2 v = hole[m];
        const Crossing* atPoint = nullptr;
        const Crossing* onEdge = nullptr;
        for (auto it = lo; it != hi; ++it) {
            if (!Usable(*it)) continue;
            if (it->vertex && !atPoint) atPoint = &*it;
            if (!it->vertex && !onEdge) onEdge = &*it;
        }
        if (!atPoint && !onEdge) {
            // A level edge along the line, running through the point.
            const std::vector<Flat>& flats = flats_[line];
            auto f = std::upper_bound(flats.begin(), flats.end(), v.x,
                                      [](double x, const Flat& e) { return x < e.x0; });
            if (f != flats.begin() && std::prev(f)->x1 > v.x && Usable(std::prev(f)->at))
                onEdge = &std::prev(f)->at;
        }
        if (!atPoint && onEdge) {
            const int32_t owner = OwnerOf(*onEdge);
            EnsureList(owner);
            const double key = PartKey(onEdge->ring, onEdge->index, v);
            const int64_t edge = edgeBase_[onEdge->ring] + onEdge->index;
            int32_t split = -1;
            const int32_t start = PartAt(edge, key, split);
            if (split < 0) {
                if (start < 0) return false;
                // The edge passes straight through the point: the hole goes in between its
                // two parts.
                std::vector<int32_t> run;
                run.reserve(hole.size() + 1);
                AddHole(run, h, owner);
                ContinueEdge(run.back(), edge, key);
                InsertAfter(start, run);
                ownerOf_[h] = owner;
                return true;
            }
            atPoint = onEdge;  // an earlier join left a point here
        }
        if (!atPoint) return false;
        const int32_t owner = OwnerOf(*atPoint);
        EnsureList(owner);
        const Point2 before = hole[(m + hole.size() - 1) % hole.size()];
        const Point2 after = hole[(m + 1) % hole.size()];
        int32_t at = -1;
        for (int32_t j : VisitsOf(owner, v)) {
            const Point2 prev = nodes_[nodes_[j].prev].p, next = nodes_[nodes_[j].next].p;
            if (InCorner(prev, v, next, before) && InCorner(prev, v, next, after)) {
                at = j;
                break;
            }
        }
        if (at < 0) return false;
        // The hole runs from this visit round to the point again: the visit starts the hole's
        // first edge, and the ring edge that left it leaves from the hole's last copy of it.
        const int64_t hostEdge = nodes_[at].edge;
        const double hostKey = nodes_[at].key;
        const int64_t first =
            edgeBase_[static_cast<std::size_t>(outerCount_) + h] + static_cast<int64_t>(m);
        nodes_[at].edge = first;
        nodes_[at].key = -INFINITY;
        edgeStart_[static_cast<std::size_t>(first)] = at;
        std::vector<int32_t> run;
        run.reserve(hole.size());
        AddHole(run, h, owner, 1);
        ContinueEdge(run.back(), hostEdge, hostKey);
        InsertAfter(at, run);
        ownerOf_[h] = owner;
        return true;
    }

    /// The nodes of `list` at point `v`, in their order along the list.
    std::vector<int32_t> VisitsOf(int32_t list, Point2 v) const {
        std::vector<int32_t> visits;
        auto found = firstAt_.find(PointKey{v.x, v.y});
        for (int32_t n = found == firstAt_.end() ? -1 : found->second; n >= 0;
             n = nodes_[n].samePoint)
            if (nodes_[n].list == list) visits.push_back(n);
        std::sort(visits.begin(), visits.end(),
                  [&](int32_t a, int32_t b) { return nodes_[a].label < nodes_[b].label; });
        return visits;
    }

    /// Joins hole `h` by a cut ending at the point `v` of the list: at the visit of `v` whose
    /// solid corner the cut arrives in (a point may be visited more than once), else at the
    /// first visit along the list.
    bool JoinAtPoint(int32_t list, std::size_t h, Point2 v) {
        const std::vector<int32_t> visits = VisitsOf(list, v);
        if (visits.empty()) return false;
        int32_t at = visits.front();
        for (int32_t j : visits)
            if (CutEntersCorner(nodes_[nodes_[j].prev].p, v, nodes_[nodes_[j].next].p)) {
                at = j;
                break;
            }
        std::vector<int32_t> run;
        run.reserve(holes_[h].size() + 2);
        AddHole(run, h, list);
        // The part of the ring edge that started at `at` now starts at the copy of `v`.
        const int32_t back = NewNode(v, list, -1, -INFINITY);
        run.push_back(back);
        ContinueEdge(back, nodes_[at].edge, nodes_[at].key);
        nodes_[at].edge = -1;
        InsertAfter(at, run);
        return true;
    }

    /// Joins hole `h` by a cut ending on the ring edge of crossing `c`, at a new point there.
    bool JoinAtEdge(int32_t list, std::size_t h, const Crossing& c) {
        const double y = holes_[h][rightmost_[h]].y;
        const double key = PartKey(c.ring, c.index, Point2{0, y});
        const int64_t edge = edgeBase_[c.ring] + c.index;
        int32_t split = -1;
        const int32_t start = PartAt(edge, key, split);
        // An earlier cut ended on this edge at this very height: that point is met first.
        if (split >= 0) return JoinAtPoint(list, h, nodes_[split].p);
        if (start < 0) return false;
        const Point2 a = nodes_[start].p;
        const Point2 b = nodes_[nodes_[start].next].p;
        const Point2 p{a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), y};
        std::vector<int32_t> run;
        run.reserve(holes_[h].size() + 3);
        run.push_back(NewNode(p, list, -1, -INFINITY));
        AddHole(run, h, list);
        const int32_t back = NewNode(p, list, -1, -INFINITY);
        run.push_back(back);
        ContinueEdge(back, edge, key);
        InsertAfter(start, run);
        return true;
    }

    /// Links `run` in after node `at` and labels it.
    void InsertAfter(int32_t at, const std::vector<int32_t>& run) {
        const int32_t after = nodes_[at].next;
        int32_t prev = at;
        for (int32_t id : run) {
            nodes_[prev].next = id;
            nodes_[id].prev = prev;
            prev = id;
        }
        nodes_[prev].next = after;
        nodes_[after].prev = prev;

        const int32_t head = head_[nodes_[at].list];
        const uint64_t k = run.size();
        const uint64_t lo = nodes_[at].label;
        const uint64_t hi = after == head ? uint64_t{1} << kLabelBits : nodes_[after].label;
        if (hi - lo > k) {
            const uint64_t step = (hi - lo) / (k + 1);
            for (uint64_t j = 0; j < k; ++j) nodes_[run[j]].label = lo + step * (j + 1);
            return;
        }
        // Widen a range of labels around the insert until it is sparse enough, then spread
        // the nodes in it evenly.
        int32_t first = at, last = run.back();
        uint64_t count = k + 1;
        double allowed = 1;
        for (int bits = 1; bits <= kLabelBits; ++bits) {
            allowed *= 4.0 / 3.0;
            const uint64_t size = uint64_t{1} << bits;
            const uint64_t base = lo & ~(size - 1);
            while (first != head && nodes_[nodes_[first].prev].label >= base) {
                first = nodes_[first].prev;
                ++count;
            }
            while (nodes_[last].next != head && nodes_[nodes_[last].next].label < base + size) {
                last = nodes_[last].next;
                ++count;
            }
            if (count + 1 >= size || (bits < kLabelBits && static_cast<double>(count) >= allowed))
                continue;
            const uint64_t step = size / (count + 1);
            uint64_t label = base;
            for (int32_t n = first;; n = nodes_[n].next) {
                label += step;
                nodes_[n].label = label;
                if (n == last) break;
            }
            return;
        }
    }

    std::vector<Ring>& outers_;
    const std::vector<Ring>& holes_;
    const int32_t outerCount_;
    const int32_t ringCount_;  // outers first, then holes

    std::vector<std::size_t> rightmost_;  // by hole
    std::vector<State> state_;            // by hole
    std::vector<int32_t> ownerOf_;        // by hole: the outline it joined

    std::vector<double> lines_;
    std::vector<std::vector<Crossing>> crossings_;  // by line
    std::vector<std::vector<Flat>> flats_;          // by line, left to right
    std::vector<std::vector<std::size_t>> skip_;    // by line: crossings dropped, as a forest

    std::vector<Node> nodes_;
    std::vector<int32_t> head_;       // by outline: its first point, -1 until a hole joins it
    std::vector<int64_t> edgeBase_;   // by ring: id of its first edge
    std::vector<int32_t> edgeStart_;  // by edge: the node its first part starts at
    std::unordered_map<int64_t, std::map<double, int32_t>> splits_;  // by edge: later parts
    std::unordered_map<PointKey, int32_t, PointHash> firstAt_;
};

}  // namespace

JoinedRings JoinHoles(std::vector<Ring> outers, const std::vector<Ring>& holes) {
    if (holes.empty()) return JoinedRings{std::move(outers), {}};
    return Joiner(outers, holes).Run();
}

}  // namespace kelp::tiled
