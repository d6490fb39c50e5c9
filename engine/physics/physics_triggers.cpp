// Trigger callbacks: after each step, the pairs of colliders (one of them a trigger) whose
// outlines overlap, compared with the pairs of the step before, become enter, stay and exit
// calls on both sides.
#include <algorithm>
#include <tuple>

#include "engine/physics/fixture_geometry.h"
#include "engine/physics/physics_world_impl.h"

namespace kelp {

std::vector<TriggerPair>::iterator PhysicsWorldImpl::FindPair(uint64_t a, uint64_t b) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::make_pair(a, b),
                               [](const TriggerPair& p, const std::pair<uint64_t, uint64_t>& k) {
                                   return std::make_pair(p.a, p.b) < k;
                               });
    if (it != pairs_.end() && it->a == a && it->b == b && !it->ended) return it;
    return pairs_.end();
}

std::vector<TriggerPair> PhysicsWorldImpl::EndPairsOf(const std::vector<ColliderState*>& states) {
    std::vector<TriggerPair> ending;
    for (ColliderState* cs : states) {
        for (uint64_t other : cs->partners) {
            auto it = FindPair(std::min(cs->id, other), std::max(cs->id, other));
            if (it == pairs_.end()) continue;  // ended from the other side
            it->ended = true;
            ending.push_back(*it);
        }
        cs->partners.clear();
    }
    std::sort(ending.begin(), ending.end(), [](const TriggerPair& x, const TriggerPair& y) {
        return std::tie(x.a, x.b) < std::tie(y.a, y.b);
    });
    return ending;
}

namespace {

/// Whether the child shapes (fa, ca) and (fb, cb) of two colliders overlap. Markers stand for
/// the inside of their loop.
bool ChildrenOverlap(const PhysicsWorldImpl& w, const ColliderState& sa, b2Fixture* fa, int32 ca,
                     const ColliderState& sb, b2Fixture* fb, int32 cb) {
    bool ma = fa == sa.marker, mb = fb == sb.marker;
    if (ma && mb) return false;  // outlines meet through their edges, or one holds the other
    if (ma) return w.Contains(sa, SomePoint(fb, cb));
    if (mb) return w.Contains(sb, SomePoint(fa, ca));
    return OutlinesOverlap(fa->GetShape(), ca, fa->GetBody()->GetTransform(), fb->GetShape(), cb,
                           fb->GetBody()->GetTransform());
}

struct TriggerQuery {
    const PhysicsWorldImpl* w;
    const b2BroadPhase* bp;
    ColliderState* self;
    b2Fixture* fixture;
    int32 child;
    b2AABB box;
    std::vector<ColliderState*>* found;
    uint64_t stamp;  // on what `found` holds

    bool QueryCallback(int32 proxyId) {
        auto* proxy = static_cast<b2FixtureProxy*>(bp->GetUserData(proxyId));
        ColliderState* other = PhysicsWorldImpl::StateOf(proxy->fixture);
        if (other == self || other->record == self->record) return true;
        if (other->foundBy == stamp) return true;
        if (!b2TestOverlap(box, proxy->aabb)) return true;
        if (ChildrenOverlap(*w, *self, fixture, child, *other, proxy->fixture, proxy->childIndex)) {
            other->foundBy = stamp;
            found->push_back(other);
        }
        return true;
    }
};

}  // namespace

void PhysicsWorldImpl::UpdateTriggers() {
    struct Found {
        uint64_t a, b;
        Collider* ca;
        Collider* cb;
    };
    std::vector<Found> now;
    std::vector<ColliderState*> hits;
    const b2BroadPhase& bp = broadPhase();
    for (ColliderState* ts : triggers_) {
        hits.clear();
        const uint64_t stamp = QueryStamp();
        auto scan = [&](b2Fixture* f) {
            for (int32 c = 0; c < f->GetShape()->GetChildCount(); ++c) {
                TriggerQuery q{this, &bp, ts, f, c, f->GetAABB(c), &hits, stamp};
                bp.Query(&q, q.box);
            }
        };
        for (b2Fixture* f : ts->fixtures) scan(f);
        if (ts->marker) scan(ts->marker);
        for (ColliderState* o : hits) {
            if (ts->id < o->id)
                now.push_back({ts->id, o->id, ts->collider, o->collider});
            else
                now.push_back({o->id, ts->id, o->collider, ts->collider});
        }
    }
    std::sort(now.begin(), now.end(), [](const Found& x, const Found& y) {
        return std::tie(x.a, x.b) < std::tie(y.a, y.b);
    });
    now.erase(std::unique(now.begin(), now.end(),
                          [](const Found& x, const Found& y) { return x.a == y.a && x.b == y.b; }),
              now.end());

    // Merge with the pairs of the last step: exits, then enters, then stays.
    std::vector<TriggerPair> next;
    std::vector<TriggerPair> exits;
    std::vector<std::pair<uint64_t, uint64_t>> enters, stays;
    next.reserve(now.size());
    std::size_t i = 0, k = 0;
    while (i < pairs_.size() || k < now.size()) {
        if (i < pairs_.size() && pairs_[i].ended) {  // its exits went when it ended
            ++i;
            continue;
        }
        bool takeOld = k == now.size() || (i < pairs_.size() && std::tie(pairs_[i].a, pairs_[i].b) <
                                                                    std::tie(now[k].a, now[k].b));
        bool takeNew =
            i == pairs_.size() ||
            (k < now.size() && std::tie(now[k].a, now[k].b) < std::tie(pairs_[i].a, pairs_[i].b));
        if (takeOld) {
            exits.push_back(pairs_[i]);
            ++i;
        } else if (takeNew) {
            next.push_back({now[k].a, now[k].b, now[k].ca, now[k].cb});
            enters.emplace_back(now[k].a, now[k].b);
            ++k;
        } else {
            next.push_back(pairs_[i]);
            if (pairs_[i].heardA && pairs_[i].heardB)
                stays.emplace_back(pairs_[i].a, pairs_[i].b);
            else
                enters.emplace_back(pairs_[i].a, pairs_[i].b);
            ++i;
            ++k;
        }
    }
    // Each collider's partners, for ending its pairs without a search through all of them.
    for (const TriggerPair& p : pairs_) {
        for (const Ref<Collider>& c : {p.ca, p.cb})
            if (Collider* col = c.get(); col && col->state_) col->state_->partners.clear();
    }
    pairs_ = std::move(next);
    for (const TriggerPair& p : pairs_) {
        Collider* a = p.ca.get();
        Collider* b = p.cb.get();
        if (a && a->state_) a->state_->partners.push_back(p.b);
        if (b && b->state_) b->state_->partners.push_back(p.a);
    }

    // Callbacks may switch colliders off; those leave pairs_ (with their exits) at once, so each
    // event looks its pair up again before it is sent.
    for (TriggerPair& p : exits) SendExits(p);
    for (auto [a, b] : enters) SendBoth(TriggerEvent::Enter, a, b);
    for (auto [a, b] : stays) SendBoth(TriggerEvent::Stay, a, b);
}

void PhysicsWorldImpl::SendBoth(TriggerEvent e, uint64_t a, uint64_t b) {
    for (int side = 0; side < 2; ++side) {
        auto it = FindPair(a, b);
        if (it == pairs_.end()) return;
        bool& heard = side == 0 ? it->heardA : it->heardB;
        if (e == TriggerEvent::Enter && heard) continue;
        if (e == TriggerEvent::Stay && !heard) continue;
        heard = true;
        Collider* self = (side == 0 ? it->ca : it->cb).get();
        Collider* other = (side == 0 ? it->cb : it->ca).get();
        if (self && other) Send(e, *self, *other);
    }
}

void PhysicsWorldImpl::SendExits(TriggerPair& p) {
    Collider* a = p.ca.get();
    Collider* b = p.cb.get();
    if (!a || !b) return;
    if (p.heardA) Send(TriggerEvent::Exit, *a, *b);
    if (p.heardB) Send(TriggerEvent::Exit, *b, *a);
}

void PhysicsWorldImpl::Send(TriggerEvent e, Collider& self, Collider& other) {
    // A copy: a callback may add components to the object.
    std::vector<std::shared_ptr<Component>> comps = self.gameObject().components();
    for (auto& c : comps) {
        if (e != TriggerEvent::Exit && !(self.attached() && other.attached())) return;
        switch (e) {
            case TriggerEvent::Enter:
                c->OnTriggerEnter(other);
                break;
            case TriggerEvent::Stay:
                c->OnTriggerStay(other);
                break;
            case TriggerEvent::Exit:
                c->OnTriggerExit(other);
                break;
        }
    }
}

}  // namespace kelp
