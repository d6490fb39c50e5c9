/*
 * Gives each collider two views of its fields: a world-space box computed on demand from the
 * current transform, and scaled geometry handed to a ShapeSink in body space. Enabling attaches
 * the collider to its engine's physics world; disabling or destroying it detaches it again.
 * ShapeChanged compares live fields with the copies kept from the last build, which is how an edit
 * to a public field gets noticed without a setter.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/shape_sink.h"

namespace kelp {
namespace {

/// The object's placement, for turning local points into world points several at a time.
struct Pose {
    Vec2 p;
    float c, s;
    Vec2 scale;
    explicit Pose(const Transform& t) {
        Vec3 wp = t.position();
        Vec3 sc = t.lossyScale();
        float deg = t.rotation();
        p = {wp.x, wp.y};
        c = deg == 0 ? 1 : std::cos(deg * kDegToRad);
        s = deg == 0 ? 0 : std::sin(deg * kDegToRad);
        scale = {sc.x, sc.y};
    }
    // Scales, then rotates, then translates; with uneven scale another order would skew the shape.
    // Position (10, 0), scale (2, 1) and 90 degrees take local (1, 0) to (2, 0), then to about (0,
    // 2), and finally to about (10, 2).
    Vec2 operator()(Vec2 local) const {
        Vec2 v{local.x * scale.x, local.y * scale.y};
        return {p.x + v.x * c - v.y * s, p.y + v.x * s + v.y * c};
    }
};

Bounds BoundsOf(const Pose& pose, const std::vector<Vec2>& pts, Vec2 offset) {
    // Without points there is no pts[0] to start from, so the result is a box of zero size at the
    // offset's world position.
    if (pts.empty()) {
        Vec2 o = pose(offset);
        return {o, o};
    }
    Vec2 first = pose(pts[0] + offset);
    // Starts from a real point, because a default box at (0, 0) would stretch the result to the
    // world origin.
    Bounds b{first, first};
    for (Vec2 p : pts) b.Encapsulate(pose(p + offset));
    return b;
}

std::vector<Vec2> Scaled(const std::vector<Vec2>& pts, Vec2 offset, Vec2 scale) {
    std::vector<Vec2> out;
    out.reserve(pts.size());
    // The offset is added before scaling, as Pose does: point (1, 0) with offset (1, 0) and scale
    // 2 gives (4, 0). Rotation and position are left out because the result is in body space.
    for (Vec2 p : pts) out.push_back({(p.x + offset.x) * scale.x, (p.y + offset.y) * scale.y});
    return out;
}

}  // namespace

// The copy's world_ and state_ stay null, so it starts detached and destroying it before it is
// enabled does not touch the world.
Collider::Collider(const Collider& o) : Component(o), isTrigger(o.isTrigger), offset(o.offset) {}

Collider::~Collider() {
    // The derived part is already destroyed here, so detaching must not call the pure virtual
    // methods on this object.
    if (world_) world_->DetachCollider(*this, false);
}

Rigidbody2D* Collider::attachedRigidbody() const {
    Rigidbody2D* rb = GetComponent<Rigidbody2D>();
    return rb && rb->attached() ? rb : nullptr;
}

bool Collider::OverlapPoint(Vec2 point) const {
    if (!world_) return false;
    // Syncs every layer so this collider is covered whatever its own layer is; state_ is read
    // afterwards, as the sync leaves it. No mask or trigger setting applies, so a trigger answers
    // too.
    world_->SyncForQuery(kAllLayers);
    return state_ && world_->Contains(*state_, {point.x, point.y});
}

void Collider::OnEnable() {
    PhysicsWorld::Of(engine()).impl().AttachCollider(*this);
}

void Collider::OnDisable() {
    if (world_) world_->DetachCollider(*this, true);
}

// --- box -----------------------------------------------------------------------------------

Bounds BoxCollider2D::bounds() const {
    Pose pose(transform());
    Vec2 h = size * 0.5f;
    // All four corners are needed once the box is rotated. A 2 by 2 box at 45 degrees spans about
    // 2.83 each way, yet its lower left and upper right corners alone would give a width of about
    // 0.
    Vec2 first = pose(offset + Vec2{-h.x, -h.y});
    Bounds b{first, first};
    b.Encapsulate(pose(offset + Vec2{h.x, -h.y}));
    b.Encapsulate(pose(offset + Vec2{h.x, h.y}));
    b.Encapsulate(pose(offset + Vec2{-h.x, h.y}));
    return b;
}

void BoxCollider2D::BuildShapes(ShapeSink& sink, Vec2 scale) const {
    sink.Box({offset.x * scale.x, offset.y * scale.y}, {size.x * scale.x, size.y * scale.y});
}
bool BoxCollider2D::ShapeChanged() const {
    return !(size == builtSize_) || !(offset == builtOffset_);
}
void BoxCollider2D::RememberShape() {
    builtSize_ = size;
}

// --- circle --------------------------------------------------------------------------------

Bounds CircleCollider2D::bounds() const {
    Pose pose(transform());
    Vec2 c = pose(offset);
    // A circle cannot become an ellipse, so the larger absolute scale wins: radius 0.5 under scale
    // (-3, 2) gives 1.5. BuildShapes uses the same rule, and the two must stay equal.
    float r = radius * std::max(std::abs(pose.scale.x), std::abs(pose.scale.y));
    return {{c.x - r, c.y - r}, {c.x + r, c.y + r}};
}

void CircleCollider2D::BuildShapes(ShapeSink& sink, Vec2 scale) const {
    sink.Circle({offset.x * scale.x, offset.y * scale.y},
                radius * std::max(std::abs(scale.x), std::abs(scale.y)));
}
bool CircleCollider2D::ShapeChanged() const {
    return radius != builtRadius_ || !(offset == builtOffset_);
}
void CircleCollider2D::RememberShape() {
    builtRadius_ = radius;
}

// --- polygon -------------------------------------------------------------------------------

Bounds PolygonCollider2D::bounds() const {
    return BoundsOf(Pose(transform()), points, offset);
}

void PolygonCollider2D::BuildShapes(ShapeSink& sink, Vec2 scale) const {
    sink.Polygon(Scaled(points, offset, scale));
}
bool PolygonCollider2D::ShapeChanged() const {
    return points != builtPoints_ || !(offset == builtOffset_);
}
void PolygonCollider2D::RememberShape() {
    builtPoints_ = points;
}

// --- edges ---------------------------------------------------------------------------------

Bounds EdgeCollider2D::bounds() const {
    // The loop flag does not matter here: a closing segment between two of the points cannot leave
    // their box.
    return BoundsOf(Pose(transform()), points, offset);
}

void EdgeCollider2D::BuildShapes(ShapeSink& sink, Vec2 scale) const {
    if (loop)
        sink.Loop(Scaled(points, offset, scale));
    else
        sink.Edges(Scaled(points, offset, scale));
}
bool EdgeCollider2D::ShapeChanged() const {
    return points != builtPoints_ || loop != builtLoop_ || !(offset == builtOffset_);
}
void EdgeCollider2D::RememberShape() {
    builtPoints_ = points;
    builtLoop_ = loop;
}

// --- registration --------------------------------------------------------------------------

void Collider::Register(Registry& r) {
    r.Register<Collider>("Collider")
        .field("isTrigger", &Collider::isTrigger)
        .field("offset", &Collider::offset);
}
void BoxCollider2D::Register(Registry& r) {
    // Collider is named as the base type, so isTrigger and offset are registered once, there.
    r.Register<BoxCollider2D, Collider>("BoxCollider2D").field("size", &BoxCollider2D::size);
}
void CircleCollider2D::Register(Registry& r) {
    r.Register<CircleCollider2D, Collider>("CircleCollider2D")
        .field("radius", &CircleCollider2D::radius);
}
void PolygonCollider2D::Register(Registry& r) {
    r.Register<PolygonCollider2D, Collider>("PolygonCollider2D")
        .field("points", &PolygonCollider2D::points);
}
void EdgeCollider2D::Register(Registry& r) {
    r.Register<EdgeCollider2D, Collider>("EdgeCollider2D")
        .field("points", &EdgeCollider2D::points)
        .field("loop", &EdgeCollider2D::loop);
}

}  // namespace kelp
