// The collision world itself: fixtures built from collider outlines, bodies and joints kept at
// their objects' transforms, and the fixed step. Triggers and queries have files of their own.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/fixture_geometry.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/shape_sink.h"

namespace kelp {
namespace {

// The engine keeps angles in degrees and Box2D in radians: values going in are divided by this,
// values coming back are multiplied. A rotation of 90 goes in as about 1.571.
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
// Box2D asserts on polygons thinner than this (mass and centroid need a real area).
constexpr float kMinArea = 1e-5f;

// Layer 3 gives 8. A layer outside 0 to 31 gives 0, which matches no mask and also avoids a shift
// wider than the type allows.
LayerMask LayerBit(int layer) {
    return layer >= 0 && layer < 32 ? (1u << layer) : 0u;
}

// z is left out on purpose: bodies live in the plane and z is carried along untouched by
// WriteBack.
bool Finite(Vec3 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

// --- fixtures from collider outlines -------------------------------------------------------

class FixtureBuilder final : public ShapeSink {
  public:
    // Lives for one BuildFixtures call. The shape methods append to cs.fixtures and leave the
    // counting of proxies to that caller, so a new shape method needs no bookkeeping of its own.
    FixtureBuilder(PhysicsWorldImpl& world, ColliderState& cs) : world_(world), cs_(cs) {}

    // Negative sizes, as a mirrored scale would give, are accepted through their absolute value.
    void Box(Vec2 center, Vec2 size) override {
        float hx = std::abs(size.x) * 0.5f, hy = std::abs(size.y) * 0.5f;
        // The test is written as a negated "greater than" so that a NaN size fails it too. 4 * hx
        // * hy is the whole area: a size of 2 by 3 gives hx 1, hy 1.5 and area 6.
        if (!(4 * hx * hy > kMinArea) || !std::isfinite(hx * hy) || !std::isfinite(center.x) ||
            !std::isfinite(center.y)) {
            Fail("a box needs a positive, finite size");
            return;
        }
        b2PolygonShape p;
        p.SetAsBox(hx, hy, ToB2(center), 0);
        // Density 1 makes Box2D's mass equal to the area; UpdateMass later scales it to the mass
        // asked for. Edges and loops pass 0, so they add no mass.
        Add(p, 1);
    }

    void Circle(Vec2 center, float radius) override {
        if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(center.x) ||
            !std::isfinite(center.y)) {
            Fail("a circle needs a positive, finite radius");
            return;
        }
        b2CircleShape c;
        c.m_p = ToB2(center);
        c.m_radius = radius;
        Add(c, 1);
    }

    void Polygon(const std::vector<Vec2>& pts) override {
        if (pts.empty()) return;  // not filled in yet
        std::vector<Vec2> v = polygon::WeldPoints(pts, b2_linearSlop, true);
        // SignedArea2 is twice the area, with a sign for the winding, hence the half and the
        // absolute value: either direction of drawing is fine here.
        if (!AllFinite(v) || v.size() < 3 ||
            !(std::abs(polygon::SignedArea2(v)) * 0.5f > kMinArea)) {
            Fail("a polygon needs at least three distinct points enclosing an area");
            return;
        }
        // A small convex outline stays one fixture. Anything else is cut into pieces, so one
        // collider may own several fixtures, and code that walks a collider's shape must go
        // through the whole of cs.fixtures.
        if (v.size() <= b2_maxPolygonVertices && polygon::IsConvex(v)) {
            Convex(v);
            return;
        }
        std::vector<std::vector<Vec2>> pieces;
        if (!polygon::Triangulate(v, pieces)) {
            Fail("the polygon's outline crosses itself");
            return;
        }
        for (auto& t : pieces) Convex(t);
    }

    void Edges(const std::vector<Vec2>& pts) override {
        if (pts.empty()) return;
        std::vector<Vec2> v = polygon::WeldPoints(pts, b2_linearSlop, false);
        if (!AllFinite(v) || v.size() < 2) {
            Fail("an edge needs at least two distinct points");
            return;
        }
        // Separate two-sided segments: a Box2D chain is one-sided, and level edges must stop
        // rays from either side.
        std::vector<b2Body*> out = world_.ClearWayFor(*cs_.record, v);
        // Each segment becomes a fixture of its own: 4 points give 3 fixtures with one proxy each.
        // This is why a long open outline can reach thousands of fixtures, which DestroyFixtures
        // treats specially.
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            b2EdgeShape e;
            e.SetTwoSided(ToB2(v[i]), ToB2(v[i + 1]));
            Add(e, 0);
        }
        // Has to run on every path after ClearWayFor, or the bodies it switched off would stay out
        // of the simulation and of queries.
        world_.PutBack(out);
    }

    void Loop(const std::vector<Vec2>& pts) override {
        if (pts.empty()) return;
        std::vector<Vec2> v = polygon::WeldPoints(pts, b2_linearSlop, true);
        if (!AllFinite(v) || v.size() < 3 ||
            !(std::abs(polygon::SignedArea2(v)) * 0.5f > kMinArea)) {
            Fail("a loop needs at least three distinct points enclosing an area");
            return;
        }
        // Loop edges are one-sided, facing out only when the outline runs counter-clockwise.
        if (polygon::SignedArea2(v) < 0) std::reverse(v.begin(), v.end());
        std::vector<b2Vec2> bv;
        bv.reserve(v.size());
        for (Vec2 p : v) bv.push_back(ToB2(p));
        b2ChainShape chain;
        chain.CreateLoop(bv.data(), static_cast<int32>(bv.size()));
        std::vector<b2Body*> out = world_.ClearWayFor(*cs_.record, v);
        Add(chain, 0);
        world_.PutBack(out);
        cs_.loop.Build(v);
        Vec2 lo = cs_.loop.min(), hi = cs_.loop.max();
        // The marker is a box over the loop's bounds. It lets the broad phase report a collider
        // that lies wholly inside and touches no edge; the exact test against cs.loop follows.
        // Bounds from (0, 0) to (4, 2) give half sizes 2 and 1 around (2, 1). The lower limit
        // keeps the box from becoming degenerate.
        b2PolygonShape box;
        box.SetAsBox(std::max((hi.x - lo.x) * 0.5f, b2_linearSlop),
                     std::max((hi.y - lo.y) * 0.5f, b2_linearSlop), ToB2((lo + hi) * 0.5f), 0);
        b2FixtureDef def;
        def.shape = &box;
        def.density = 0;
        // A sensor whatever isTrigger says: a solid loop must collide through its edges, not
        // through the box that fills it. The marker is also kept out of cs.fixtures, so counting
        // and destroying handle it separately.
        def.isSensor = true;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&cs_);
        cs_.marker = cs_.record->body->CreateFixture(&def);
    }

  private:
    static bool AllFinite(const std::vector<Vec2>& v) {
        return std::all_of(v.begin(), v.end(),
                           [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    }

    void Convex(const std::vector<Vec2>& v) {
        if (!(std::abs(polygon::SignedArea2(v)) * 0.5f > kMinArea))
            return;  // a sliver adds nothing
        // Callers must pass at most b2_maxPolygonVertices points, the capacity of this array.
        b2Vec2 bv[b2_maxPolygonVertices];
        for (std::size_t i = 0; i < v.size(); ++i) bv[i] = ToB2(v[i]);
        b2PolygonShape p;
        p.Set(bv, static_cast<int32>(v.size()));
        Add(p, 1);
    }

    // CreateFixture clones the shape, so callers may pass one from their stack. The user data
    // leads from a fixture back to its ColliderState, which therefore must keep its address while
    // the fixture lives; the record holds it by unique_ptr for that.
    void Add(const b2Shape& shape, float density) {
        b2FixtureDef def;
        def.shape = &shape;
        def.density = density;
        def.friction = 0.4f;
        def.isSensor = cs_.collider->isTrigger;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&cs_);
        cs_.fixtures.push_back(cs_.record->body->CreateFixture(&def));
    }

    // The collider stays attached without fixtures after a failure. BuildFixtures still calls
    // RememberShape, so the bad shape counts as the one last built.
    void Fail(const char* why) {
        const ComponentType* t = cs_.collider->type();
        log::Error("{} on \"{}\" has no shape: {}", t ? t->name : "Collider",
                   cs_.collider->gameObject().name, why);
    }

    PhysicsWorldImpl& world_;
    ColliderState& cs_;
};

// --- the world -----------------------------------------------------------------------------

PhysicsWorldImpl::PhysicsWorldImpl(PhysicsWorld& owner, Engine& engine)
    : owner_(owner), engine_(engine), world_(b2Vec2(0.0f, -9.81f)) {
    world_.SetDestructionListener(this);
    world_.SetContactFilter(this);
    b2BodyDef def;
    // A static body without fixtures at the origin. It stands for the world as the second body of
    // a spring that has no connected one, so its local coordinates equal world coordinates.
    ground_ = world_.CreateBody(&def);
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
    // Components outliving the world must not call back into it.
    for (BodyRecord* r : all_) {
        // ForgetRecord leaves null slots in all_, so each walk over the list has to skip them.
        if (!r) continue;
        for (auto& cs : r->colliders) {
            cs->collider->state_ = nullptr;
            cs->collider->world_ = nullptr;
        }
        if (r->rb) r->rb->world_ = nullptr;
    }
    for (auto& j : joints_) {
        j->spring->world_ = nullptr;
        j->spring->connected_ = false;
    }
    world_.SetDestructionListener(nullptr);
}

// Refusing sensors here means that Box2D makes no contacts for them at all. Trigger overlaps are
// found separately by UpdateTriggers, after the step.
bool PhysicsWorldImpl::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    if (a->IsSensor() || b->IsSensor()) return false;
    return b2ContactFilter::ShouldCollide(a, b);
}

// Box2D calls this for joints that go down with a body, not for those passed to DestroyJoint; code
// that uses DestroyJoint resets the state itself. The JointState is kept, so SyncJoints can make
// the joint again once its bodies are back.
void PhysicsWorldImpl::SayGoodbye(b2Joint* joint) {
    for (auto& j : joints_)
        if (j->joint == joint) {
            j->joint = nullptr;
            j->spring->connected_ = false;
        }
}

BodyRecord* PhysicsWorldImpl::RecordOf(const GameObject& o) const {
    auto it = records_.find(&o);
    return it == records_.end() ? nullptr : it->second.get();
}

// Gives the object's record, making one with a static body at the current transform if there is
// none. AttachBody later changes the body's type.
BodyRecord& PhysicsWorldImpl::RecordFor(GameObject& o) {
    if (BodyRecord* r = RecordOf(o)) return *r;
    auto rec = std::make_unique<BodyRecord>();
    BodyRecord& r = *rec;
    r.object = &o;
    r.createdFrame = engine_.time().frameCount;
    const Transform& t = o.transform();
    r.position = t.position();
    r.rotation = t.rotation();
    r.scale = t.lossyScale();
    b2BodyDef def;
    def.type = b2_staticBody;
    // Box2D asserts on positions and angles that are not finite, so such an object's body starts
    // at the origin.
    if (Finite(r.position) && std::isfinite(r.rotation)) {
        def.position.Set(r.position.x, r.position.y);
        def.angle = r.rotation / kRadToDeg;
    }
    def.userData.pointer = reinterpret_cast<uintptr_t>(&r);
    r.body = world_.CreateBody(&def);
    records_[&o] = std::move(rec);
    // The slot lets ForgetRecord find the entry without a search; it must be kept equal to the
    // index in all_.
    r.slot = all_.size();
    all_.push_back(&r);
    watchDirty_ = true;
    return r;
}

// The record lives as long as a collider or a Rigidbody2D needs it. After this call r may be gone,
// so callers must not touch it again.
void PhysicsWorldImpl::MaybeRemoveRecord(BodyRecord& r) {
    if (!r.colliders.empty() || r.rb) return;
    world_.DestroyBody(r.body);  // springs on it say goodbye through the listener
    ForgetRecord(r);
}

void PhysicsWorldImpl::ForgetRecord(BodyRecord& r) {
    // Leaving a null keeps the other slots valid. With 10 entries the sixth removal closes the
    // gaps, since 6 * 2 exceeds 10, and then each remaining record gets its new slot.
    all_[r.slot] = nullptr;
    // Closing the gaps only once they are half the list keeps removals constant on average.
    if (++allGone_ * 2 > all_.size()) {
        std::erase(all_, nullptr);
        for (std::size_t i = 0; i < all_.size(); ++i) all_[i]->slot = i;
        allGone_ = 0;
    }
    // watch_ and fresh_ hold plain pointers to records, so they must be rebuilt before the next
    // query reads them.
    watchDirty_ = true;
    // Destroys r, so it has to stay the last statement.
    records_.erase(r.object);
}

std::vector<b2Body*> PhysicsWorldImpl::ClearWayFor(const BodyRecord& r,
                                                   const std::vector<Vec2>& pts) {
    // Switches off static bodies whose large fixtures overlap the outline about to be added and
    // returns them for PutBack. While off they have no proxies in the broad phase. Short outlines
    // return at once, as the detour would not pay.
    std::vector<b2Body*> out;
    if (pts.size() < kManyProxies) return out;
    const b2Transform& xf = r.body->GetTransform();
    b2AABB box;
    box.lowerBound = box.upperBound = b2Mul(xf, ToB2(pts.front()));
    for (Vec2 p : pts) {
        b2Vec2 q = b2Mul(xf, ToB2(p));
        box.lowerBound = b2Min(box.lowerBound, q);
        box.upperBound = b2Max(box.upperBound, q);
    }
    // A leaf counts as big next to the new ones when it spans a good part of their box.
    const float big = box.GetPerimeter() / 8;
    // For an outline whose box is 40 by 10 the perimeter is 100 and the limit 12.5: a 4 by 4
    // fixture with perimeter 16 or a little more counts as big, a 1 by 1 one does not.
    struct Finder final : b2QueryCallback {
        const b2Body* own;
        float big;
        std::vector<b2Body*>* out;
        bool ReportFixture(b2Fixture* f) override {
            b2Body* b = f->GetBody();
            // The body being built must keep its place, and moving bodies are left alone because
            // switching one off would destroy its contacts.
            if (b == own || b->GetType() != b2_staticBody) return true;
            const auto* rec = reinterpret_cast<const BodyRecord*>(b->GetUserData().pointer);
            // Bodies with many proxies are passed over: taking them out and putting them back
            // would itself be costly.
            if (!rec || rec->proxies > kFewProxies) return true;
            for (int32 c = 0; c < f->GetShape()->GetChildCount(); ++c)
                if (f->GetAABB(c).GetPerimeter() >= big) {
                    // A body with several big fixtures is reported once for each, but listed once,
                    // so that PutBack counts its proxies a single time.
                    if (std::find(out->begin(), out->end(), b) == out->end()) out->push_back(b);
                    break;
                }
            return true;
        }
    } finder;
    finder.own = r.body;
    finder.big = big;
    finder.out = &out;
    world_.QueryAABB(&finder, box);
    // Done after the query has returned, since disabling a body removes proxies from the very tree
    // the query walks.
    for (b2Body* b : out) b->SetEnabled(false);
    return out;
}

void PhysicsWorldImpl::PutBack(const std::vector<b2Body*>& bodies) {
    for (b2Body* b : bodies) {
        // Enabling creates the body's proxies anew, and new proxies enter Box2D's buffer of moved
        // ones; hence the NoteMoved that follows. The record is not checked for null because
        // ClearWayFor lists no body without one.
        b->SetEnabled(true);
        NoteMoved(*reinterpret_cast<const BodyRecord*>(b->GetUserData().pointer));
    }
}

// Box2D makes one proxy for each child of a shape. A closed loop of 5 points is one chain fixture
// with 5 children, and its marker adds one: 6 in total.
int64_t PhysicsWorldImpl::ProxiesOf(const ColliderState& cs) {
    int64_t n = cs.marker ? 1 : 0;
    for (const b2Fixture* f : cs.fixtures) n += f->GetShape()->GetChildCount();
    return n;
}

// moved_ is an estimate that errs high: a proxy that stays inside its enlarged box is not buffered
// by Box2D, yet is counted here. Call this after anything that moves or recreates a body's
// proxies.
void PhysicsWorldImpl::NoteMoved(const BodyRecord& r) {
    moved_ += r.proxies;
}

void PhysicsWorldImpl::BeforeDestroying(int64_t proxies) {
    // Box2D scans its whole buffer of moved proxies for each proxy it destroys, so taking down
    // many proxies soon after making many (a level torn down before it ever stepped) would
    // cost their product. Past a budget the buffer is emptied first, as the next step would
    // have: by finding the contacts of what moved.
    if (proxies <= 0 || moved_ <= 0) return;
    if (movedScans_ + proxies * moved_ > kMovedScanBudget) {
        // The world hands out its contact manager as const, hence the cast.
        const_cast<b2ContactManager&>(world_.GetContactManager()).FindNewContacts();
        moved_ = 0;
        movedScans_ = 0;
    }
    // Work adds up over calls, so many small removals reach the budget as one large one does.
    // Destroying 100 proxies with 2000 moved ones noted adds 200000. Right after a flush moved_ is
    // 0 and this adds nothing.
    movedScans_ += proxies * moved_;
}

void PhysicsWorldImpl::DestroyFixtures(ColliderState& cs) {
    // Counted before anything is destroyed, because the count is read from the fixtures
    // themselves.
    const int64_t going = ProxiesOf(cs);
    BeforeDestroying(going);
    cs.record->proxies -= going;
    b2Body* body = cs.record->body;
    if (cs.fixtures.size() < kManyProxies) {
        for (b2Fixture* f : cs.fixtures) body->DestroyFixture(f);
        if (cs.marker) body->DestroyFixture(cs.marker);
    } else {
        // Box2D finds each fixture by walking the body's list from the newest: a collider of
        // thousands of fixtures (a long open outline, an edge a segment) goes newest first.
        if (cs.marker) body->DestroyFixture(cs.marker);
        // New fixtures go to the head of the body's list, so going backwards finds each one near
        // the front. The marker went first because Loop creates it after the chain.
        for (auto f = cs.fixtures.rbegin(); f != cs.fixtures.rend(); ++f) body->DestroyFixture(*f);
    }
    cs.fixtures.clear();
    cs.marker = nullptr;
    cs.loop = {};
}

// Replaces whatever fixtures the collider had, so it serves both a new collider and one whose
// shape, scale or trigger flag changed.
void PhysicsWorldImpl::BuildFixtures(ColliderState& cs) {
    DestroyFixtures(cs);
    Collider& c = *cs.collider;
    FixtureBuilder builder(*this, cs);
    // Box2D shapes have no scale of their own, so it is baked into the points here. That is why
    // SyncRecord rebuilds every collider of a record whose scale changes.
    c.BuildShapes(builder, {cs.record->scale.x, cs.record->scale.y});
    const int64_t made = ProxiesOf(cs);
    cs.record->proxies += made;
    moved_ += made;
    c.RememberShape();
    c.builtOffset_ = c.offset;
    cs.trigger = c.isTrigger;
    SetTrigger(cs, cs.trigger);
    // Creating or destroying fixtures makes Box2D work out the mass from densities again, which
    // discards the mass set by UpdateMass.
    cs.record->massDirty = true;
}

void PhysicsWorldImpl::SetTrigger(ColliderState& cs, bool on) {
    // The order of triggers_ does not matter (the pairs found are sorted), so a trigger leaves
    // by taking the last one's place.
    const bool listed = cs.triggerSlot != ColliderState::kNoSlot;
    if (on && !listed) {
        cs.triggerSlot = triggers_.size();
        triggers_.push_back(&cs);
    } else if (!on && listed) {
        // With A, B, C listed, removing A moves C to slot 0 and leaves C, B. If cs is itself the
        // last, these lines write its own slot back, so kNoSlot must be assigned after them.
        triggers_[cs.triggerSlot] = triggers_.back();
        triggers_[cs.triggerSlot]->triggerSlot = cs.triggerSlot;
        triggers_.pop_back();
        cs.triggerSlot = ColliderState::kNoSlot;
    }
}

void PhysicsWorldImpl::AttachCollider(Collider& c) {
    if (c.state_) return;
    BodyRecord& r = RecordFor(c.gameObject());
    // Bring the body to the transform first, so that the new fixtures start where they are. On
    // a body of many colliders (the level's ground) only its pose and scale are looked at here:
    // checking every other collider's shape as each one joins would grow with their square.
    bool full = r.colliders.size() < kManyColliders;
    // A changed scale still forces the full check, since the fixtures already there would
    // otherwise keep the old one while the new collider is built.
    if (!full) {
        const Transform& t = r.object->transform();
        full = !((r.object->parent() ? t.lossyScale() : t.localScale) == r.scale);
    }
    SyncRecord(r, full, false);
    auto cs = std::make_unique<ColliderState>();
    cs->collider = &c;
    cs->record = &r;
    // Ids only grow and are not reused, so a trigger pair can be named by two ids, smaller first,
    // even after one of its colliders is gone.
    cs->id = nextColliderId_++;
    cs->layerBit = LayerBit(c.gameObject().layer);
    ColliderState* raw = cs.get();
    r.colliders.push_back(std::move(cs));
    c.state_ = raw;
    c.world_ = this;
    BuildFixtures(*raw);
    // Applied at once instead of at the next step, because BuildFixtures has just reset the body's
    // mass to one based on area.
    if (r.rb) UpdateMass(r);
    // The record may have been left out of the watch list as settled; it has to be looked at again
    // until FullSync decides anew.
    r.settled = false;
    watchDirty_ = true;
}

void PhysicsWorldImpl::DetachCollider(Collider& c, bool callbacks) {
    ColliderState* cs = c.state_;
    if (!cs) return;
    BodyRecord& r = *cs->record;
    // An object of many colliders (the level's ground) going away as a whole leaves at once:
    // one collider at a time, Box2D would walk the body's list of fixtures for each of them.
    if (r.colliders.size() >= kManyColliders && !r.rb && r.object->markedForRemoval()) {
        DetachAll(r, callbacks);
        return;
    }
    // The pairs must end while the ColliderState still exists, as its partners name them. The
    // copies returned here outlive the state and are used for the exit calls below.
    std::vector<TriggerPair> ending = EndPairsOf({cs});
    DestroyFixtures(*cs);
    // Has to precede the erase below, which frees the state that triggers_ points to.
    SetTrigger(*cs, false);
    c.state_ = nullptr;
    c.world_ = nullptr;
    std::erase_if(r.colliders,
                  [&](const std::unique_ptr<ColliderState>& p) { return p.get() == cs; });
    r.massDirty = true;
    watchDirty_ = true;
    MaybeRemoveRecord(r);
    if (!callbacks) return;
    // Callbacks run last, when the world is consistent again: they may attach or detach other
    // colliders, and r may no longer exist.
    for (TriggerPair& p : ending) SendExits(p);
}

// Does for a whole object what DetachCollider does for one collider. The record must have no
// Rigidbody2D, since nothing here would clear that component's link to the world; the caller
// checks this.
void PhysicsWorldImpl::DetachAll(BodyRecord& r, bool callbacks) {
    std::vector<ColliderState*> states;
    states.reserve(r.colliders.size());
    for (auto& cs : r.colliders) states.push_back(cs.get());
    std::vector<TriggerPair> ending = EndPairsOf(states);
    for (ColliderState* cs : states) SetTrigger(*cs, false);
    for (auto& cs : r.colliders) {
        cs->collider->state_ = nullptr;
        cs->collider->world_ = nullptr;
    }
    // Must come while r.proxies is still known and before the body goes, since destroying it
    // removes all those proxies.
    BeforeDestroying(r.proxies);
    world_.DestroyBody(r.body);  // every fixture at once; springs say goodbye
    ForgetRecord(r);
    if (!callbacks) return;
    for (TriggerPair& p : ending) SendExits(p);
}

void PhysicsWorldImpl::AttachBody(Rigidbody2D& rb) {
    if (rb.world_) return;
    BodyRecord& r = RecordFor(rb.gameObject());
    if (r.rb && r.rb != &rb) {
        // The ignored component keeps a null world_, so a later DetachBody on it returns at once
        // and leaves the first one in place.
        log::Error("\"{}\" has two Rigidbody2D components; the second is ignored", r.object->name);
        return;
    }
    SyncRecord(r, true, false);
    r.rb = &rb;
    rb.world_ = this;
    r.massDirty = true;
    r.appliedMass = -1;
    // Turns the static body into a dynamic or kinematic one. It must precede the velocities below,
    // as Box2D ignores a velocity given to a static body.
    SyncBodyParams(r);
    r.body->SetLinearVelocity(ToB2(rb.velocity));
    r.body->SetAngularVelocity(rb.angularVelocity / kRadToDeg);
    // With the synced copies equal to the fields, the next SyncBodyParams takes a difference to
    // mean that someone has set a new velocity.
    rb.syncedVelocity_ = rb.velocity;
    rb.syncedAngularVelocity_ = rb.angularVelocity;
    r.settled = false;
    watchDirty_ = true;
}

void PhysicsWorldImpl::DetachBody(Rigidbody2D& rb) {
    if (!rb.world_) return;
    rb.world_ = nullptr;
    BodyRecord* r = RecordOf(rb.gameObject());
    if (!r || r->rb != &rb) return;
    r->rb = nullptr;
    // The colliders stay in the world as static ones; the record goes only if there are none.
    r->body->SetType(b2_staticBody);
    NoteMoved(*r);
    watchDirty_ = true;
    MaybeRemoveRecord(*r);
}

// Only registers the spring. The Box2D joint is made by SyncJoints before a step, once both ends
// are ready, so components may be attached in any order.
void PhysicsWorldImpl::AttachJoint(SpringJoint2D& j) {
    if (j.world_) return;
    auto js = std::make_unique<JointState>();
    js->spring = &j;
    joints_.push_back(std::move(js));
    j.world_ = this;
}

void PhysicsWorldImpl::DetachJoint(SpringJoint2D& j) {
    if (!j.world_) return;
    for (auto& js : joints_)
        if (js->spring == &j && js->joint) world_.DestroyJoint(js->joint);
    std::erase_if(joints_, [&](const std::unique_ptr<JointState>& js) { return js->spring == &j; });
    j.world_ = nullptr;
    j.connected_ = false;
}

// --- sync ----------------------------------------------------------------------------------

void PhysicsWorldImpl::RebuildWatch() {
    // Splits the unsettled records in two: those made this frame are synced by every query, older
    // ones only when their layer concerns the query. Settled ones wait for the next full sync.
    const int64_t frame = engine_.time().frameCount;
    watch_.clear();
    fresh_.clear();
    for (BodyRecord* r : all_) {
        if (!r || r->settled) continue;
        if (r->createdFrame == frame)
            fresh_.push_back(r);
        else
            watch_.push_back({r, r->object});
    }
    watchFrame_ = frame;
    watchDirty_ = false;
}

void PhysicsWorldImpl::SyncRecord(BodyRecord& r, bool full, bool beforeStep) {
    const Transform& t = r.object->transform();
    // Roots (most objects) read their fields directly: this runs before every query.
    const bool root = r.object->parent() == nullptr;
    // For an object without a parent the local values are the world values, which saves the walk
    // through the hierarchy.
    Vec3 p = root ? t.localPosition : t.position();
    float rot = root ? t.localRotation : t.rotation();
    const LayerMask layerBit = LayerBit(r.object->layer);
    if (layerBit != r.layerBit) {  // the colliders' bits always follow the record's
        r.layerBit = layerBit;
        for (auto& cs : r.colliders) cs->layerBit = layerBit;
    }
    if (full) {
        Vec3 s = root ? t.localScale : t.lossyScale();
        bool rescaled = !(s == r.scale);
        if (rescaled) r.scale = s;
        for (auto& cs : r.colliders)
            if (rescaled || cs->collider->ShapeChanged() || cs->trigger != cs->collider->isTrigger)
                BuildFixtures(*cs);
    }
    // Compared with the pose of the last sync, not with the body's: WriteBack stores the simulated
    // pose in the record, so a difference here means that something outside the physics moved the
    // object.
    if (p.x != r.position.x || p.y != r.position.y || rot != r.rotation) {
        if (Finite(p) && std::isfinite(rot)) {
            r.body->SetTransform({p.x, p.y}, rot / kRadToDeg);
            NoteMoved(r);
            if (r.body->GetType() == b2_dynamicBody) r.body->SetAwake(true);
            // Moves in the frame of creation do not count, so an object that is spawned and then
            // placed can still settle.
            if (r.createdFrame != engine_.time().frameCount) r.everMoved = true;
        } else if (!r.badPoseLogged) {
            r.badPoseLogged = true;
            log::Error(
                "\"{}\" has a position or rotation that is not a number; its colliders "
                "stay where they were",
                r.object->name);
        }
        // Stored even when it was refused: the body stays put, and the next finite pose differs
        // from this one and is applied.
        r.position = p;
        r.rotation = rot;
    }
    if (beforeStep) SyncBodyParams(r);
}

void PhysicsWorldImpl::UpdateMass(BodyRecord& r) {
    r.massDirty = false;
    // Dropping the dirty mark is fine for other body types, because SyncBodyParams sets it again
    // when the type changes.
    if (!r.rb || r.body->GetType() != b2_dynamicBody) return;
    // Starts again from the densities, so that scaling does not build on an earlier result. A 2 by
    // 3 box has mass 6; for a wanted 12 its inertia is doubled and its mass becomes 12. A wanted
    // mass that is not positive and finite leaves the area's mass.
    r.body->ResetMassData();
    b2MassData md;
    r.body->GetMassData(&md);
    float want = r.rb->mass;
    if (want > 0 && std::isfinite(want)) {
        if (md.mass > 0) md.I *= want / md.mass;
        md.mass = want;
        r.body->SetMassData(&md);
    }
    r.appliedMass = r.rb->mass;
}

void PhysicsWorldImpl::SyncBodyParams(BodyRecord& r) {
    Rigidbody2D* rb = r.rb;
    b2Body* b = r.body;
    b2BodyType want = !rb ? b2_staticBody : rb->isKinematic ? b2_kinematicBody : b2_dynamicBody;
    if (b->GetType() != want) {
        b->SetType(want);
        NoteMoved(r);
        r.massDirty = true;
        if (rb) {
            // A change of type can lose the velocity, as Box2D zeroes it for static bodies, so the
            // component's value is given again.
            b->SetLinearVelocity(ToB2(rb->velocity));
            b->SetAngularVelocity(rb->angularVelocity / kRadToDeg);
            rb->syncedVelocity_ = rb->velocity;
            rb->syncedAngularVelocity_ = rb->angularVelocity;
        }
    }
    if (!rb) return;
    if (b->GetGravityScale() != rb->gravityScale) b->SetGravityScale(rb->gravityScale);
    if (b->GetLinearDamping() != rb->linearDrag) b->SetLinearDamping(rb->linearDrag);
    if (b->GetAngularDamping() != rb->angularDrag) b->SetAngularDamping(rb->angularDrag);
    if (b->IsFixedRotation() != rb->freezeRotation) {
        b->SetFixedRotation(rb->freezeRotation);
        // SetFixedRotation makes Box2D recompute the mass from densities, so the wanted mass must
        // be applied again.
        r.massDirty = true;
    }
    // The mass has to be right before the impulses below, whose effect on velocity is divided by
    // it.
    if (r.massDirty || r.appliedMass != rb->mass) UpdateMass(r);
    // Differs only if the field was written since the last sync. Otherwise the body's own velocity
    // stands and a sleeping body is not woken.
    if (!(rb->velocity == rb->syncedVelocity_)) {
        b->SetLinearVelocity(ToB2(rb->velocity));
        rb->syncedVelocity_ = rb->velocity;
        b->SetAwake(true);
    }
    if (rb->angularVelocity != rb->syncedAngularVelocity_) {
        b->SetAngularVelocity(rb->angularVelocity / kRadToDeg);
        rb->syncedAngularVelocity_ = rb->angularVelocity;
        b->SetAwake(true);
    }
    if (want == b2_dynamicBody) {
        if (!(rb->pendingImpulse_ == Vec2{}))
            b->ApplyLinearImpulseToCenter(ToB2(rb->pendingImpulse_), true);
        if (!(rb->pendingForce_ == Vec2{})) b->ApplyForceToCenter(ToB2(rb->pendingForce_), true);
        if (rb->pendingAngularImpulse_ != 0)
            b->ApplyAngularImpulse(rb->pendingAngularImpulse_, true);
        if (rb->pendingTorque_ != 0) b->ApplyTorque(rb->pendingTorque_, true);
    }
    // Cleared for kinematic bodies too, so that forces do not pile up and act at once when the
    // body turns dynamic.
    rb->pendingImpulse_ = rb->pendingForce_ = {};
    rb->pendingAngularImpulse_ = rb->pendingTorque_ = 0;
}

void PhysicsWorldImpl::SyncJoints() {
    for (auto& jp : joints_) {
        JointState& js = *jp;
        SpringJoint2D& j = *js.spring;
        BodyRecord* own = RecordOf(j.gameObject());
        Rigidbody2D* other = j.connectedBody.get();
        BodyRecord* otherRec = other ? RecordOf(other->gameObject()) : nullptr;
        bool ownReady = own && own->rb;
        // No connected body means the world, which is always ready. A Rigidbody2D that was ignored
        // as the second on its object is not the record's and so is not ready.
        bool otherReady = !other || (otherRec && otherRec->rb == other);
        // A spring between bodies that no force moves (kinematic ones and the world) has no
        // work to do, and Box2D's distance joint divides by their zero mass: it waits in the
        // component until one of its bodies is dynamic.
        bool movable = ownReady && otherReady &&
                       (own->body->GetType() == b2_dynamicBody ||
                        (otherRec && otherRec->body->GetType() == b2_dynamicBody));
        // Bodies, anchors and the collision flag are fixed when a Box2D joint is made, so a change
        // to one needs a new joint. Distance, frequency and damping are updated in place further
        // down.
        if (js.joint && (other != js.connectedWith || !(j.anchor == js.anchorUsed) ||
                         !(j.connectedAnchor == js.connectedAnchorUsed) ||
                         j.enableCollision != js.collideUsed || !movable)) {
            world_.DestroyJoint(js.joint);
            js.joint = nullptr;
            j.connected_ = false;
        }
        if (!js.joint) {
            // A setup that cannot work is logged once for each spring; one that is merely waiting
            // for a body passes silently at the next check.
            bool unusable = !j.GetComponent<Rigidbody2D>() ||
                            (other && &other->gameObject() == &j.gameObject());
            if (unusable) {
                if (!js.errorLogged)
                    log::Error(
                        "SpringJoint2D on \"{}\" needs a Rigidbody2D on its own object and "
                        "another body (or none) to connect to",
                        j.gameObject().name);
                js.errorLogged = true;
                continue;
            }
            if (!movable) continue;  // a body is switched off or immovable for now
            b2DistanceJointDef def;
            def.bodyA = own->body;
            def.bodyB = otherRec ? otherRec->body : ground_;
            // Anchors are in the object's unscaled space while bodies carry no scale, so an anchor
            // at x 0.5 on an object of scale 4 lies at 2.
            def.localAnchorA.Set(j.anchor.x * own->scale.x, j.anchor.y * own->scale.y);
            def.localAnchorB = otherRec ? b2Vec2(j.connectedAnchor.x * otherRec->scale.x,
                                                 j.connectedAnchor.y * otherRec->scale.y)
                                        : ToB2(j.connectedAnchor);
            def.collideConnected = j.enableCollision;
            // Takes the current gap and writes it into the component: anchors 3 apart in x and 4
            // in y give 5. This happens when a joint is made, so also when a changed anchor makes
            // a new one.
            if (j.autoConfigureDistance)
                j.distance = b2Distance(def.bodyA->GetWorldPoint(def.localAnchorA),
                                        def.bodyB->GetWorldPoint(def.localAnchorB));
            def.length = j.distance;
            // Limits from 0 to the largest float leave the spring soft over its whole travel, with
            // no hard stop.
            def.minLength = 0;
            def.maxLength = b2_maxFloat;
            b2LinearStiffness(def.stiffness, def.damping, std::max(j.frequency, 0.0f),
                              std::max(j.dampingRatio, 0.0f), def.bodyA, def.bodyB);
            def.userData.pointer = reinterpret_cast<uintptr_t>(&js);
            js.joint = static_cast<b2DistanceJoint*>(world_.CreateJoint(&def));
            js.connectedWith = other;
            js.anchorUsed = j.anchor;
            js.connectedAnchorUsed = j.connectedAnchor;
            js.collideUsed = j.enableCollision;
            j.connected_ = true;
        }
        if (js.joint->GetLength() != j.distance) js.joint->SetLength(j.distance);
        float stiffness = 0, damping = 0;
        // Computed again before each step because stiffness for a given frequency depends on the
        // masses of both bodies, which may have changed.
        b2LinearStiffness(stiffness, damping, std::max(j.frequency, 0.0f),
                          std::max(j.dampingRatio, 0.0f), js.joint->GetBodyA(),
                          js.joint->GetBodyB());
        js.joint->SetStiffness(stiffness);
        js.joint->SetDamping(damping);
    }
}

void PhysicsWorldImpl::FullSync(bool beforeStep) {
    const int64_t frame = engine_.time().frameCount;
    for (std::size_t i = 0; i < all_.size(); ++i) {
        if (!all_[i]) continue;
        BodyRecord& r = *all_[i];
        SyncRecord(r, true, beforeStep);
        // Settled means that nothing is expected to move the object within a frame: no
        // Rigidbody2D, no parent, no component besides its attached colliders, and no move since
        // the frame it was made. Queries then skip it; the full sync still checks it and can take
        // the mark back.
        bool settled = !r.rb && !r.everMoved && r.createdFrame < frame && !r.object->parent() &&
                       r.object->components().size() == r.colliders.size();
        if (settled != r.settled) {
            r.settled = settled;
            watchDirty_ = true;
        }
    }
    // Runs after the loop, as joints need the types, masses and scales that it has just brought up
    // to date.
    if (beforeStep) SyncJoints();
    lastFullSync_ = frame;
}

void PhysicsWorldImpl::SyncForQuery(LayerMask mask) {
    const int64_t frame = engine_.time().frameCount;
    // The first query of a frame pays for a full sync; later ones look only at records that may
    // have moved since.
    if (frame != lastFullSync_) {
        FullSync(false);
        return;
    }
    // The second condition catches records that were fresh in an earlier frame and now belong in
    // watch_.
    if (watchDirty_ || (watchFrame_ != frame && !fresh_.empty())) RebuildWatch();
    for (std::size_t i = 0; i < fresh_.size(); ++i) SyncRecord(*fresh_[i], false, false);
    // A query reports only colliders whose synced layer is in its mask, so a record matters to
    // it when its layer is in the mask now (it must be at its pose) or was at the last sync (it
    // must leave the mask). Others keep their stale pose until a query that sees them.
    for (std::size_t i = 0; i < watch_.size(); ++i) {
        const Watched& w = watch_[i];
        const LayerMask now = LayerBit(w.object->layer);
        BodyRecord& r = *w.record;
        // With mask 4, a record last synced on layer 2 (bit 4) and now on layer 0 (bit 1) gives (1
        // | 4) & 4, which is not 0, so it is synced and leaves the mask.
        if (!((now | r.layerBit) & mask)) continue;
        if (now == r.layerBit && !w.object->parent()) {
            // Most watched records have not moved since the last query that saw them.
            const Transform& t = w.object->transform();
            if (t.localPosition.x == r.position.x && t.localPosition.y == r.position.y &&
                t.localRotation == r.rotation)
                continue;
        }
        // Not a full sync: shape, scale and trigger changes made after the frame's full sync wait
        // for the next one.
        SyncRecord(r, false, false);
    }
}

void PhysicsWorldImpl::WriteBack() {
    for (BodyRecord* r : all_) {
        if (!r) continue;
        Rigidbody2D* rb = r->rb;
        if (!rb || r->body->GetType() == b2_staticBody) continue;
        b2Body* b = r->body;
        Transform& t = r->object->transform();
        // A sleeping body has not moved, so its transform is left as it is.
        if (b->IsAwake()) {
            b2Vec2 bp = b->GetPosition();
            t.SetPosition({bp.x, bp.y, t.position().z});
            t.SetRotation(b->GetAngle() * kRadToDeg);
            // Read back from the transform rather than from the body, since a parent's conversion
            // may round. Otherwise the next SyncRecord could take the rounding for a move and
            // reset the body.
            r->position = t.position();
            r->rotation = t.rotation();
        }
        rb->velocity = FromB2(b->GetLinearVelocity());
        rb->angularVelocity = b->GetAngularVelocity() * kRadToDeg;
        // Marks the simulated velocity as synced, so that it is not pushed back and does not wake
        // the body.
        rb->syncedVelocity_ = rb->velocity;
        rb->syncedAngularVelocity_ = rb->angularVelocity;
    }
}

void PhysicsWorldImpl::Step(float dt) {
    // The order matters: fields and pending forces go in, the world steps, results come out, and
    // only then do trigger callbacks run, so that they see the new poses.
    FullSync(true);
    world_.Step(dt, 8, 3);
    if (dt > 0) {
        moved_ = 0;  // a step finds the contacts of everything that moved
        movedScans_ = 0;
    }
    WriteBack();
    UpdateTriggers();
}

// --- PhysicsWorld --------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine)
    : impl_(std::make_unique<PhysicsWorldImpl>(*this, engine)) {}

// Defined here because destroying impl_ needs the complete PhysicsWorldImpl type.
PhysicsWorld::~PhysicsWorld() = default;

// Creates the world on first use, so callers need no setup and share one world for each engine.
PhysicsWorld& PhysicsWorld::Of(Engine& engine) {
    if (auto* w = engine.GetSystem<PhysicsWorld>()) return *w;
    return *engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
}

Engine& PhysicsWorld::engine() const {
    return impl_->engine();
}
Vec2 PhysicsWorld::gravity() const {
    return FromB2(impl_->world().GetGravity());
}
void PhysicsWorld::SetGravity(Vec2 g) {
    impl_->world().SetGravity(ToB2(g));
}

// Brings poses, scales and shapes up to date without stepping. Pending forces and changed body
// settings stay waiting for FixedStep.
void PhysicsWorld::SyncTransforms() {
    impl_->FullSync(false);
}

void PhysicsWorld::FixedStep(float dt) {
    impl_->Step(dt);
}

}  // namespace kelp
