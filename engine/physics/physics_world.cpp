#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/shape_sink.h"

namespace kelp {
namespace {

constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
// Box2D asserts on polygons thinner than this (mass and centroid need a real area).
constexpr float kMinArea = 1e-5f;

LayerMask LayerBit(int layer) {
    return layer >= 0 && layer < 32 ? (1u << layer) : 0u;
}

b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}
Vec2 FromB2(b2Vec2 v) {
    return {v.x, v.y};
}

bool Finite(Vec3 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool AabbContains(const b2AABB& box, b2Vec2 p) {
    return p.x >= box.lowerBound.x && p.x <= box.upperBound.x && p.y >= box.lowerBound.y &&
           p.y <= box.upperBound.y;
}

bool Solid(const b2Fixture* f) {
    return f->GetType() == b2Shape::e_polygon || f->GetType() == b2Shape::e_circle;
}

/// Overlap of the true outlines. Box2D gives polygons and edges a collision skin of
/// b2_polygonRadius for the solver; for triggers and overlap queries that skin would report
/// shapes 0.01 apart as touching.
bool OutlinesOverlap(const b2Shape* a, int32 ia, const b2Transform& xa, const b2Shape* b, int32 ib,
                     const b2Transform& xb) {
    b2DistanceInput in;
    in.proxyA.Set(a, ia);
    in.proxyB.Set(b, ib);
    if (a->GetType() != b2Shape::e_circle) in.proxyA.m_radius = 0;
    if (b->GetType() != b2Shape::e_circle) in.proxyB.m_radius = 0;
    in.transformA = xa;
    in.transformB = xb;
    in.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    return out.distance < 10.0f * b2_epsilon;
}

/// A point of a fixture's child, in world space: if a shape lies wholly inside a loop, this
/// point does too.
b2Vec2 SomePoint(const b2Fixture* f, int32 child) {
    const b2Transform& xf = f->GetBody()->GetTransform();
    const b2Shape* s = f->GetShape();
    switch (s->GetType()) {
        case b2Shape::e_circle:
            return b2Mul(xf, static_cast<const b2CircleShape*>(s)->m_p);
        case b2Shape::e_polygon:
            return b2Mul(xf, static_cast<const b2PolygonShape*>(s)->m_vertices[0]);
        case b2Shape::e_edge:
            return b2Mul(xf, static_cast<const b2EdgeShape*>(s)->m_vertex1);
        case b2Shape::e_chain: {
            b2EdgeShape e;
            static_cast<const b2ChainShape*>(s)->GetChildEdge(&e, child);
            return b2Mul(xf, e.m_vertex1);
        }
        default:
            return xf.p;
    }
}

}  // namespace

// --- RaycastHit ----------------------------------------------------------------------------

GameObject* RaycastHit::gameObject() const {
    return collider ? &collider->gameObject() : nullptr;
}
Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}
const std::string& RaycastHit::tag() const {
    static const std::string none;
    return collider ? collider->tag() : none;
}

// --- fixtures from collider outlines -------------------------------------------------------

class FixtureBuilder final : public ShapeSink {
  public:
    explicit FixtureBuilder(ColliderState& cs) : cs_(cs) {}

    void Box(Vec2 center, Vec2 size) override {
        float hx = std::abs(size.x) * 0.5f, hy = std::abs(size.y) * 0.5f;
        if (!(4 * hx * hy > kMinArea) || !std::isfinite(hx * hy) || !std::isfinite(center.x) ||
            !std::isfinite(center.y)) {
            Fail("a box needs a positive, finite size");
            return;
        }
        b2PolygonShape p;
        p.SetAsBox(hx, hy, ToB2(center), 0);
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
        if (!AllFinite(v) || v.size() < 3 ||
            !(std::abs(polygon::SignedArea2(v)) * 0.5f > kMinArea)) {
            Fail("a polygon needs at least three distinct points enclosing an area");
            return;
        }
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
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            b2EdgeShape e;
            e.SetTwoSided(ToB2(v[i]), ToB2(v[i + 1]));
            Add(e, 0);
        }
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
        Add(chain, 0);
        cs_.loop.Build(v);
        Vec2 lo = cs_.loop.min(), hi = cs_.loop.max();
        b2PolygonShape box;
        box.SetAsBox(std::max((hi.x - lo.x) * 0.5f, b2_linearSlop),
                     std::max((hi.y - lo.y) * 0.5f, b2_linearSlop), ToB2((lo + hi) * 0.5f), 0);
        b2FixtureDef def;
        def.shape = &box;
        def.density = 0;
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
        b2Vec2 bv[b2_maxPolygonVertices];
        for (std::size_t i = 0; i < v.size(); ++i) bv[i] = ToB2(v[i]);
        b2PolygonShape p;
        p.Set(bv, static_cast<int32>(v.size()));
        Add(p, 1);
    }

    void Add(const b2Shape& shape, float density) {
        b2FixtureDef def;
        def.shape = &shape;
        def.density = density;
        def.friction = 0.4f;
        def.isSensor = cs_.collider->isTrigger;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&cs_);
        cs_.fixtures.push_back(cs_.record->body->CreateFixture(&def));
    }

    void Fail(const char* why) {
        const ComponentType* t = cs_.collider->type();
        log::Error("{} on \"{}\" has no shape: {}", t ? t->name : "Collider",
                   cs_.collider->gameObject().name, why);
    }

    ColliderState& cs_;
};

// --- the world -----------------------------------------------------------------------------

PhysicsWorldImpl::PhysicsWorldImpl(PhysicsWorld& owner, Engine& engine)
    : owner_(owner), engine_(engine), world_(b2Vec2(0.0f, -9.81f)) {
    world_.SetDestructionListener(this);
    world_.SetContactFilter(this);
    b2BodyDef def;
    ground_ = world_.CreateBody(&def);
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
    // Components outliving the world must not call back into it.
    for (BodyRecord* r : all_) {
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

bool PhysicsWorldImpl::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    if (a->IsSensor() || b->IsSensor()) return false;
    return b2ContactFilter::ShouldCollide(a, b);
}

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
    if (Finite(r.position) && std::isfinite(r.rotation)) {
        def.position.Set(r.position.x, r.position.y);
        def.angle = r.rotation / kRadToDeg;
    }
    def.userData.pointer = reinterpret_cast<uintptr_t>(&r);
    r.body = world_.CreateBody(&def);
    records_[&o] = std::move(rec);
    all_.push_back(&r);
    watchDirty_ = true;
    return r;
}

void PhysicsWorldImpl::MaybeRemoveRecord(BodyRecord& r) {
    if (!r.colliders.empty() || r.rb) return;
    world_.DestroyBody(r.body);  // springs on it say goodbye through the listener
    std::erase(all_, &r);
    watchDirty_ = true;
    records_.erase(r.object);
}

void PhysicsWorldImpl::DestroyFixtures(ColliderState& cs) {
    for (b2Fixture* f : cs.fixtures) cs.record->body->DestroyFixture(f);
    cs.fixtures.clear();
    if (cs.marker) cs.record->body->DestroyFixture(cs.marker);
    cs.marker = nullptr;
    cs.loop = {};
}

void PhysicsWorldImpl::BuildFixtures(ColliderState& cs) {
    DestroyFixtures(cs);
    Collider& c = *cs.collider;
    FixtureBuilder builder(cs);
    c.BuildShapes(builder, {cs.record->scale.x, cs.record->scale.y});
    c.RememberShape();
    c.builtOffset_ = c.offset;
    cs.trigger = c.isTrigger;
    auto it = std::find(triggers_.begin(), triggers_.end(), &cs);
    if (cs.trigger && it == triggers_.end()) triggers_.push_back(&cs);
    if (!cs.trigger && it != triggers_.end()) triggers_.erase(it);
    cs.record->massDirty = true;
}

void PhysicsWorldImpl::AttachCollider(Collider& c) {
    if (c.state_) return;
    BodyRecord& r = RecordFor(c.gameObject());
    // Bring the body to the transform first, so that the new fixtures start where they are.
    SyncRecord(r, true, false);
    auto cs = std::make_unique<ColliderState>();
    cs->collider = &c;
    cs->record = &r;
    cs->id = nextColliderId_++;
    cs->layerBit = LayerBit(c.gameObject().layer);
    ColliderState* raw = cs.get();
    r.colliders.push_back(std::move(cs));
    c.state_ = raw;
    c.world_ = this;
    BuildFixtures(*raw);
    if (r.rb) UpdateMass(r);
    r.settled = false;
    watchDirty_ = true;
}

void PhysicsWorldImpl::DetachCollider(Collider& c, bool callbacks) {
    ColliderState* cs = c.state_;
    if (!cs) return;
    std::vector<TriggerPair> ending;
    std::erase_if(pairs_, [&](TriggerPair& p) {
        if (p.a != cs->id && p.b != cs->id) return false;
        ending.push_back(p);
        return true;
    });
    DestroyFixtures(*cs);
    std::erase(triggers_, cs);
    BodyRecord& r = *cs->record;
    c.state_ = nullptr;
    c.world_ = nullptr;
    std::erase_if(r.colliders,
                  [&](const std::unique_ptr<ColliderState>& p) { return p.get() == cs; });
    r.massDirty = true;
    watchDirty_ = true;
    MaybeRemoveRecord(r);
    if (!callbacks) return;
    for (TriggerPair& p : ending) SendExits(p);
}

void PhysicsWorldImpl::AttachBody(Rigidbody2D& rb) {
    if (rb.world_) return;
    BodyRecord& r = RecordFor(rb.gameObject());
    if (r.rb && r.rb != &rb) {
        log::Error("\"{}\" has two Rigidbody2D components; the second is ignored", r.object->name);
        return;
    }
    SyncRecord(r, true, false);
    r.rb = &rb;
    rb.world_ = this;
    r.massDirty = true;
    r.appliedMass = -1;
    SyncBodyParams(r);
    r.body->SetLinearVelocity(ToB2(rb.velocity));
    r.body->SetAngularVelocity(rb.angularVelocity / kRadToDeg);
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
    r->body->SetType(b2_staticBody);
    watchDirty_ = true;
    MaybeRemoveRecord(*r);
}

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
    const int64_t frame = engine_.time().frameCount;
    watch_.clear();
    fresh_.clear();
    for (BodyRecord* r : all_) {
        if (r->settled) continue;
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
    Vec3 p = root ? t.localPosition : t.position();
    float rot = root ? t.localRotation : t.rotation();
    const LayerMask layerBit = LayerBit(r.object->layer);
    r.layerBit = layerBit;
    for (auto& cs : r.colliders) cs->layerBit = layerBit;
    if (full) {
        Vec3 s = root ? t.localScale : t.lossyScale();
        bool rescaled = !(s == r.scale);
        if (rescaled) r.scale = s;
        for (auto& cs : r.colliders)
            if (rescaled || cs->collider->ShapeChanged() || cs->trigger != cs->collider->isTrigger)
                BuildFixtures(*cs);
    }
    if (p.x != r.position.x || p.y != r.position.y || rot != r.rotation) {
        if (Finite(p) && std::isfinite(rot)) {
            r.body->SetTransform({p.x, p.y}, rot / kRadToDeg);
            if (r.body->GetType() == b2_dynamicBody) r.body->SetAwake(true);
            if (r.createdFrame != engine_.time().frameCount) r.everMoved = true;
        } else if (!r.badPoseLogged) {
            r.badPoseLogged = true;
            log::Error(
                "\"{}\" has a position or rotation that is not a number; its colliders "
                "stay where they were",
                r.object->name);
        }
        r.position = p;
        r.rotation = rot;
    }
    if (beforeStep) SyncBodyParams(r);
}

void PhysicsWorldImpl::UpdateMass(BodyRecord& r) {
    r.massDirty = false;
    if (!r.rb || r.body->GetType() != b2_dynamicBody) return;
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
        r.massDirty = true;
        if (rb) {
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
        r.massDirty = true;
    }
    if (r.massDirty || r.appliedMass != rb->mass) UpdateMass(r);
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
        bool otherReady = !other || (otherRec && otherRec->rb == other);
        // A spring between bodies that no force moves (kinematic ones and the world) has no
        // work to do, and Box2D's distance joint divides by their zero mass: it waits in the
        // component until one of its bodies is dynamic.
        bool movable = ownReady && otherReady &&
                       (own->body->GetType() == b2_dynamicBody ||
                        (otherRec && otherRec->body->GetType() == b2_dynamicBody));
        if (js.joint && (other != js.connectedWith || !(j.anchor == js.anchorUsed) ||
                         !(j.connectedAnchor == js.connectedAnchorUsed) ||
                         j.enableCollision != js.collideUsed || !movable)) {
            world_.DestroyJoint(js.joint);
            js.joint = nullptr;
            j.connected_ = false;
        }
        if (!js.joint) {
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
            def.localAnchorA.Set(j.anchor.x * own->scale.x, j.anchor.y * own->scale.y);
            def.localAnchorB = otherRec ? b2Vec2(j.connectedAnchor.x * otherRec->scale.x,
                                                 j.connectedAnchor.y * otherRec->scale.y)
                                        : ToB2(j.connectedAnchor);
            def.collideConnected = j.enableCollision;
            if (j.autoConfigureDistance)
                j.distance = b2Distance(def.bodyA->GetWorldPoint(def.localAnchorA),
                                        def.bodyB->GetWorldPoint(def.localAnchorB));
            def.length = j.distance;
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
        BodyRecord& r = *all_[i];
        SyncRecord(r, true, beforeStep);
        bool settled = !r.rb && !r.everMoved && r.createdFrame < frame && !r.object->parent() &&
                       r.object->components().size() == r.colliders.size();
        if (settled != r.settled) {
            r.settled = settled;
            watchDirty_ = true;
        }
    }
    if (beforeStep) SyncJoints();
    lastFullSync_ = frame;
}

void PhysicsWorldImpl::SyncForQuery(LayerMask mask) {
    const int64_t frame = engine_.time().frameCount;
    if (frame != lastFullSync_) {
        FullSync(false);
        return;
    }
    if (watchDirty_ || (watchFrame_ != frame && !fresh_.empty())) RebuildWatch();
    for (std::size_t i = 0; i < fresh_.size(); ++i) SyncRecord(*fresh_[i], false, false);
    // A query reports only colliders whose synced layer is in its mask, so a record matters to
    // it when its layer is in the mask now (it must be at its pose) or was at the last sync (it
    // must leave the mask). Others keep their stale pose until a query that sees them.
    for (std::size_t i = 0; i < watch_.size(); ++i) {
        const Watched& w = watch_[i];
        const LayerMask now = LayerBit(w.object->layer);
        BodyRecord& r = *w.record;
        if (!((now | r.layerBit) & mask)) continue;
        if (now == r.layerBit && !w.object->parent()) {
            // Most watched records have not moved since the last query that saw them.
            const Transform& t = w.object->transform();
            if (t.localPosition.x == r.position.x && t.localPosition.y == r.position.y &&
                t.localRotation == r.rotation)
                continue;
        }
        SyncRecord(r, false, false);
    }
}

void PhysicsWorldImpl::WriteBack() {
    for (BodyRecord* r : all_) {
        Rigidbody2D* rb = r->rb;
        if (!rb || r->body->GetType() == b2_staticBody) continue;
        b2Body* b = r->body;
        Transform& t = r->object->transform();
        if (b->IsAwake()) {
            b2Vec2 bp = b->GetPosition();
            t.SetPosition({bp.x, bp.y, t.position().z});
            t.SetRotation(b->GetAngle() * kRadToDeg);
            r->position = t.position();
            r->rotation = t.rotation();
        }
        rb->velocity = FromB2(b->GetLinearVelocity());
        rb->angularVelocity = b->GetAngularVelocity() * kRadToDeg;
        rb->syncedVelocity_ = rb->velocity;
        rb->syncedAngularVelocity_ = rb->angularVelocity;
    }
}

void PhysicsWorldImpl::Step(float dt) {
    FullSync(true);
    world_.Step(dt, 8, 3);
    WriteBack();
    UpdateTriggers();
}

// --- triggers ------------------------------------------------------------------------------

std::vector<TriggerPair>::iterator PhysicsWorldImpl::FindPair(uint64_t a, uint64_t b) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::make_pair(a, b),
                               [](const TriggerPair& p, const std::pair<uint64_t, uint64_t>& k) {
                                   return std::make_pair(p.a, p.b) < k;
                               });
    if (it != pairs_.end() && it->a == a && it->b == b) return it;
    return pairs_.end();
}

bool PhysicsWorldImpl::Contains(const ColliderState& cs, b2Vec2 p) const {
    if (cs.marker) {
        b2Vec2 local = b2MulT(cs.record->body->GetTransform(), p);
        return cs.loop.Contains({local.x, local.y});
    }
    for (b2Fixture* f : cs.fixtures)
        if (Solid(f) && f->TestPoint(p)) return true;
    return false;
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

    bool QueryCallback(int32 proxyId) {
        auto* proxy = static_cast<b2FixtureProxy*>(bp->GetUserData(proxyId));
        ColliderState* other = PhysicsWorldImpl::StateOf(proxy->fixture);
        if (other == self || other->record == self->record) return true;
        if (std::find(found->begin(), found->end(), other) != found->end()) return true;
        if (!b2TestOverlap(box, proxy->aabb)) return true;
        if (ChildrenOverlap(*w, *self, fixture, child, *other, proxy->fixture, proxy->childIndex))
            found->push_back(other);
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
        auto scan = [&](b2Fixture* f) {
            for (int32 c = 0; c < f->GetShape()->GetChildCount(); ++c) {
                TriggerQuery q{this, &bp, ts, f, c, f->GetAABB(c), &hits};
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
    pairs_ = std::move(next);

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

// --- queries -------------------------------------------------------------------------------

namespace {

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
        h.point = FromB2(p1 + (fraction * length) * dir);
        h.normal = FromB2(normal);
        if (!all) {
            best = h;
            return fraction;  // 0 ends the cast: nothing is nearer
        }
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

    bool QueryCallback(int32 proxyId) {
        auto* proxy = static_cast<b2FixtureProxy*>(bp->GetUserData(proxyId));
        ColliderState* s = PhysicsWorldImpl::StateOf(proxy->fixture);
        if (!(mask & s->layerBit) || (s->trigger && !triggers)) return true;
        if (std::find(found->begin(), found->end(), s) != found->end()) return true;
        if (!AabbContains(proxy->aabb, p)) return true;
        if (proxy->fixture == s->marker ? w->Contains(*s, p)
                                        : Solid(proxy->fixture) && proxy->fixture->TestPoint(p))
            found->push_back(s);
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

    bool QueryCallback(int32 proxyId) {
        auto* proxy = static_cast<b2FixtureProxy*>(bp->GetUserData(proxyId));
        b2Fixture* f = proxy->fixture;
        ColliderState* s = PhysicsWorldImpl::StateOf(f);
        if (!(mask & s->layerBit) || (s->trigger && !triggers)) return true;
        if (std::find(found->begin(), found->end(), s) != found->end()) return true;
        if (!b2TestOverlap(box, proxy->aabb)) return true;
        bool hit = f == s->marker ? w->Contains(*s, circle.m_p)
                                  : OutlinesOverlap(&circle, 0, b2Transform(b2Vec2_zero, b2Rot(0)),
                                                    f->GetShape(), proxy->childIndex,
                                                    f->GetBody()->GetTransform());
        if (hit) found->push_back(s);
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
    if (!(len > 0) || !std::isfinite(len) || !std::isfinite(origin.x) || !std::isfinite(origin.y))
        return {};
    q.dir = ToB2(direction / len);
    q.length = std::isnan(distance) ? 0 : std::min(distance, PhysicsWorld::kMaxRayLength);
    b2RayCastInput in;
    in.p1 = q.p1;
    in.p2 = q.p1 + q.length * q.dir;
    in.maxFraction = 1;
    if (!(q.length > 0) || (in.p2 - in.p1).LengthSquared() == 0) {
        // No length to cast: only a collider holding the origin is met.
        std::vector<Collider*> inside;
        OverlapPoint(origin, mask, inside);
        if (inside.empty()) return {};
        RaycastHit h;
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
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->state_->id < b.collider->state_->id;
    });
}

void PhysicsWorldImpl::OverlapPoint(Vec2 p, LayerMask mask, std::vector<Collider*>& out) {
    out.clear();
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    std::vector<ColliderState*> found;
    PointQuery q{this, &broadPhase(), mask, queriesHitTriggers(), ToB2(p), &found};
    b2AABB box;
    box.lowerBound = box.upperBound = ToB2(p);
    broadPhase().Query(&q, box);
    out = ByCreation(found);
}

void PhysicsWorldImpl::OverlapCircle(Vec2 center, float radius, LayerMask mask,
                                     std::vector<Collider*>& out) {
    out.clear();
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius)) return;
    std::vector<ColliderState*> found;
    CircleQuery q{this, &broadPhase(), mask, queriesHitTriggers(), {}, {}, &found};
    q.circle.m_p = ToB2(center);
    q.circle.m_radius = std::max(radius, 0.0f);
    q.box.lowerBound = q.circle.m_p - b2Vec2(q.circle.m_radius, q.circle.m_radius);
    q.box.upperBound = q.circle.m_p + b2Vec2(q.circle.m_radius, q.circle.m_radius);
    broadPhase().Query(&q, q.box);
    out = ByCreation(found);
}

// --- PhysicsWorld --------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine)
    : impl_(std::make_unique<PhysicsWorldImpl>(*this, engine)) {}

PhysicsWorld::~PhysicsWorld() = default;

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

RaycastHit PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
    impl_->SyncForQuery(mask);
    return impl_->Raycast(origin, direction, distance, mask);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec2 origin, Vec2 direction, float distance,
                                                 LayerMask mask) {
    std::vector<RaycastHit> out;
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
    return out.empty() ? nullptr : out.front();
}

std::vector<Collider*> PhysicsWorld::OverlapPointAll(Vec2 point, LayerMask mask) {
    impl_->SyncForQuery(mask);
    std::vector<Collider*> out;
    impl_->OverlapPoint(point, mask, out);
    return out;
}

void PhysicsWorld::SyncTransforms() {
    impl_->FullSync(false);
}

void PhysicsWorld::FixedStep(float dt) {
    impl_->Step(dt);
}

}  // namespace kelp
