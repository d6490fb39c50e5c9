// Ray casts and overlap queries against the colliders of a PhysicsWorld, and the inside of
// one collider.
#include <algorithm>
#include <cmath>

#include "engine/physics/fixture_geometry.h"
#include "engine/physics/physics_world_impl.h"

namespace kelp {

// --- RaycastHit ----------------------------------------------------------------------------

GameObject* RaycastHit::gameObject() const {
    return collider ? &collider->gameObject() : nullptr;
}
Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}
const std::string& RaycastHit::tag() const {
    // Static, so the reference returned for a miss stays valid after the call.
    static const std::string none;
    return collider ? collider->tag() : none;
}

// --- the inside of one collider ------------------------------------------------------------

bool PhysicsWorldImpl::Contains(const ColliderState& cs, b2Vec2 p) const {
    // A marker means the collider is a closed loop, whose outline fixtures have no inside for
    // Box2D to test. The point is moved into body space, where the loop's own test decides.
    if (cs.marker) {
        b2Vec2 local = b2MulT(cs.record->body->GetTransform(), p);
        return cs.loop.Contains({local.x, local.y});
    }
    for (b2Fixture* f : cs.fixtures)
        if (Solid(f) && f->TestPoint(p)) return true;
    return false;
}

// --- queries -------------------------------------------------------------------------------

namespace {

// Callback object for one ray. The broad phase calls it for each candidate proxy, and the value
// returned steers the walk: negative skips the proxy, 0 stops, and a positive fraction cuts the
// ray to that length.
struct RayQuery {
    const PhysicsWorldImpl* w;
    const b2BroadPhase* bp;
    LayerMask mask;
    bool triggers;
    b2Vec2 p1;
    b2Vec2 dir;
    float length;
    std::vector<RaycastHit>* all;  // null: nearest hit only
    RaycastHit best;

    float RayCastCallback(const b2RayCastInput& input, int32 proxyId) {
        auto* proxy = static_cast<b2FixtureProxy*>(bp->GetUserData(proxyId));
        b2Fixture* f = proxy->fixture;
        ColliderState* s = PhysicsWorldImpl::StateOf(f);
        if (!(mask & s->layerBit)) return -1.0f;
        if (s->trigger && !triggers) return -1.0f;
        // The marker answers only for a ray that starts inside the loop. From outside it is
        // skipped, so that a hit comes from the other fixtures at the true surface.
        if (f == s->marker) {
            if (AabbContains(proxy->aabb, p1) && w->Contains(*s, p1))
                return Report(s, 0, -dir, input);
            return -1.0f;
        }
        // Box2D reports no hit for a ray that starts inside a shape; queries count it at 0.
        if (Solid(f) && AabbContains(proxy->aabb, p1) && f->TestPoint(p1))
            return Report(s, 0, -dir, input);
        b2RayCastOutput out;
        if (!f->RayCast(&out, input, proxy->childIndex)) return -1.0f;
        return Report(s, out.fraction, out.normal, input);
    }

    float Report(ColliderState* s, float fraction, b2Vec2 normal, const b2RayCastInput& input) {
        RaycastHit h;
        h.collider = s->collider;
        h.fraction = fraction;
        h.distance = fraction * length;
        // fraction runs over the whole ray, not over the shortened one: with length 10, fraction
        // 0.25 means distance 2.5 and a point 2.5 units along dir.
        h.point = FromB2(p1 + (fraction * length) * dir);
        h.normal = FromB2(normal);
        if (!all) {
            // No comparison with the earlier best is needed, since returning the fraction has
            // already cut the ray there and later hits cannot lie beyond it.
            best = h;
            return fraction;  // 0 ends the cast: nothing is nearer
        }
        // A collider can own several fixtures but gets one entry, the nearest. Returning
        // maxFraction keeps the ray at its full length, so colliders further along are still
        // found.
        for (RaycastHit& e : *all)
            if (e.collider == h.collider) {
                if (h.distance < e.distance) e = h;
                return input.maxFraction;
            }
        all->push_back(h);
        return input.maxFraction;
    }
};

struct PointQuery {
    const PhysicsWorldImpl* w;
    const b2BroadPhase* bp;
    LayerMask mask;
    bool triggers;
    b2Vec2 p;
    std::vector<ColliderState*>* found;
    uint64_t stamp;  // on what `found` holds

    bool QueryCallback(int32 proxyId) {
        auto* proxy = static_cast<b2FixtureProxy*>(bp->GetUserData(proxyId));
        ColliderState* s = PhysicsWorldImpl::StateOf(proxy->fixture);
        if (!(mask & s->layerBit) || (s->trigger && !triggers)) return true;
        // A collider is stamped only when it is hit, so a miss on one fixture leaves its others to
        // be tried, and a hit stops it being listed twice. This relies on a stamp that no collider
        // carries from an earlier query.
        if (s->foundBy == stamp) return true;
        // The tree stores enlarged boxes, so a candidate may not really reach the point; this
        // cheap check on the proxy's own box comes before the exact test.
        if (!AabbContains(proxy->aabb, p)) return true;
        if (proxy->fixture == s->marker ? w->Contains(*s, p)
                                        : Solid(proxy->fixture) && proxy->fixture->TestPoint(p)) {
            s->foundBy = stamp;
            found->push_back(s);
        }
        return true;
    }
};

struct CircleQuery {
    const PhysicsWorldImpl* w;
    const b2BroadPhase* bp;
    LayerMask mask;
    bool triggers;
    b2CircleShape circle;
    b2AABB box;
    std::vector<ColliderState*>* found;
    uint64_t stamp;  // on what `found` holds

    bool QueryCallback(int32 proxyId) {
        auto* proxy = static_cast<b2FixtureProxy*>(bp->GetUserData(proxyId));
        b2Fixture* f = proxy->fixture;
        ColliderState* s = PhysicsWorldImpl::StateOf(f);
        if (!(mask & s->layerBit) || (s->trigger && !triggers)) return true;
        if (s->foundBy == stamp) return true;
        if (!b2TestOverlap(box, proxy->aabb)) return true;
        // The marker catches a circle lying wholly inside a loop: radius 0.5 in the middle of a 10
        // by 10 outline touches no edge. A circle that crosses the outline is found through the
        // edges instead. The circle's centre is already in world space, hence the identity
        // transform.
        bool hit = f == s->marker ? w->Contains(*s, circle.m_p)
                                  : OutlinesOverlap(&circle, 0, b2Transform(b2Vec2_zero, b2Rot(0)),
                                                    f->GetShape(), proxy->childIndex,
                                                    f->GetBody()->GetTransform());
        if (hit) {
            s->foundBy = stamp;
            found->push_back(s);
        }
        return true;
    }
};

// The tree walk is most of a ray's cost; without this GCC keeps the walk's stack push out of
// line and the walk runs a fifth slower than Box2D's own.
#if defined(__GNUC__)
__attribute__((flatten))
#endif
void WalkTree(const b2BroadPhase& bp, RayQuery& q, const b2RayCastInput& in) {
    bp.RayCast(&q, in);
}

// The tree yields colliders in an order that depends on its layout, so sorting by id makes results
// repeatable. It reorders the caller's list in place.
std::vector<Collider*> ByCreation(std::vector<ColliderState*>& states) {
    std::sort(states.begin(), states.end(),
              [](const ColliderState* a, const ColliderState* b) { return a->id < b->id; });
    std::vector<Collider*> out;
    out.reserve(states.size());
    for (ColliderState* s : states) out.push_back(s->collider);
    return out;
}

}  // namespace

RaycastHit PhysicsWorldImpl::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
    RayQuery q{this, &broadPhase(), mask, queriesHitTriggers(), ToB2(origin), {}, 0, nullptr, {}};
    float len = direction.Length();
    // Written as !(len > 0) so that NaN is refused along with zero. An overflowing length is
    // refused too, as dividing by it would not give a unit direction.
    if (!(len > 0) || !std::isfinite(len) || !std::isfinite(origin.x) || !std::isfinite(origin.y))
        return {};
    q.dir = ToB2(direction / len);
    // NaN becomes 0 and infinity is capped at kMaxRayLength, which keeps the end point finite; a
    // negative distance stays negative and takes the branch for rays without length.
    q.length = std::isnan(distance) ? 0 : std::min(distance, PhysicsWorld::kMaxRayLength);
    b2RayCastInput in;
    in.p1 = q.p1;
    in.p2 = q.p1 + q.length * q.dir;
    in.maxFraction = 1;
    // The second check catches a positive length lost to rounding: from x = 100000000 a step of 1
    // is smaller than the float spacing of 8, so both ends are equal. Box2D's tree cast requires a
    // ray of nonzero length.
    if (!(q.length > 0) || (in.p2 - in.p1).LengthSquared() == 0) {
        // No length to cast: only a collider holding the origin is met.
        std::vector<Collider*> inside;
        OverlapPoint(origin, mask, inside);
        if (inside.empty()) return {};
        RaycastHit h;
        // The list is sorted by id, so the lowest id wins when several colliders hold the origin.
        h.collider = inside.front();
        h.point = origin;
        h.normal = -(direction / len);
        return h;
    }
    WalkTree(broadPhase(), q, in);
    return q.best;
}

void PhysicsWorldImpl::RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
                                  std::vector<RaycastHit>& out) {
    out.clear();
    float len = direction.Length();
    if (!(len > 0) || !std::isfinite(len) || !std::isfinite(origin.x) || !std::isfinite(origin.y))
        return;
    RayQuery q{this,
               &broadPhase(),
               mask,
               queriesHitTriggers(),
               ToB2(origin),
               ToB2(direction / len),
               std::isnan(distance) ? 0 : std::min(distance, PhysicsWorld::kMaxRayLength),
               &out,
               {}};
    b2RayCastInput in;
    in.p1 = q.p1;
    in.p2 = q.p1 + q.length * q.dir;
    in.maxFraction = 1;
    if (!(q.length > 0) || (in.p2 - in.p1).LengthSquared() == 0) {
        std::vector<Collider*> inside;
        OverlapPoint(origin, mask, inside);
        // These hits tie at the same distance, and the list is already in id order, which matches
        // the tie rule of the sort below.
        for (Collider* c : inside) {
            RaycastHit h;
            h.collider = c;
            h.point = origin;
            h.normal = -(direction / len);
            out.push_back(h);
        }
        return;
    }
    WalkTree(broadPhase(), q, in);
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        // Nearest first. Equal distances are common, as every collider around the origin reports
        // 0, so the id settles the order.
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->state_->id < b.collider->state_->id;
    });
}

void PhysicsWorldImpl::OverlapPoint(Vec2 p, LayerMask mask, std::vector<Collider*>& out) {
    out.clear();
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    std::vector<ColliderState*> found;
    PointQuery q{this, &broadPhase(), mask, queriesHitTriggers(), ToB2(p), &found, QueryStamp()};
    b2AABB box;
    // A box of zero size is enough, because the tree query counts boxes that merely touch.
    box.lowerBound = box.upperBound = ToB2(p);
    broadPhase().Query(&q, box);
    out = ByCreation(found);
}

void PhysicsWorldImpl::OverlapCircle(Vec2 center, float radius, LayerMask mask,
                                     std::vector<Collider*>& out) {
    out.clear();
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius)) return;
    std::vector<ColliderState*> found;
    CircleQuery q{this, &broadPhase(), mask, queriesHitTriggers(), {}, {}, &found, QueryStamp()};
    q.circle.m_p = ToB2(center);
    // A negative radius is treated as 0, which turns the query into a test of the centre point
    // alone.
    q.circle.m_radius = std::max(radius, 0.0f);
    q.box.lowerBound = q.circle.m_p - b2Vec2(q.circle.m_radius, q.circle.m_radius);
    q.box.upperBound = q.circle.m_p + b2Vec2(q.circle.m_radius, q.circle.m_radius);
    broadPhase().Query(&q, q.box);
    out = ByCreation(found);
}

RaycastHit PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
    // The impl queries read the broad phase as it stands, so each public query syncs the masked
    // layers first; without that, moved objects could be met at their old places.
    impl_->SyncForQuery(mask);
    return impl_->Raycast(origin, direction, distance, mask);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec2 origin, Vec2 direction, float distance,
                                                 LayerMask mask) {
    std::vector<RaycastHit> out;
    // No sync here, because the overload called does it.
    RaycastAll(origin, direction, distance, mask, out);
    return out;
}

void PhysicsWorld::RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
                              std::vector<RaycastHit>& out) {
    impl_->SyncForQuery(mask);
    impl_->RaycastAll(origin, direction, distance, mask, out);
}

std::vector<Collider*> PhysicsWorld::OverlapCircleAll(Vec2 center, float radius, LayerMask mask) {
    impl_->SyncForQuery(mask);
    std::vector<Collider*> out;
    impl_->OverlapCircle(center, radius, mask, out);
    return out;
}

Collider* PhysicsWorld::OverlapCircle(Vec2 center, float radius, LayerMask mask) {
    impl_->SyncForQuery(mask);
    std::vector<Collider*> out;
    impl_->OverlapCircle(center, radius, mask, out);
    // Returns the collider with the lowest id, not the one nearest to the centre.
    return out.empty() ? nullptr : out.front();
}

std::vector<Collider*> PhysicsWorld::OverlapPointAll(Vec2 point, LayerMask mask) {
    impl_->SyncForQuery(mask);
    std::vector<Collider*> out;
    impl_->OverlapPoint(point, mask, out);
    return out;
}

}  // namespace kelp
