#pragma once
// The collision world of one Engine: colliders, bodies and joints over Box2D, ray and overlap
// queries against layer masks, and trigger callbacks. World units are Box2D metres.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/physics/collider.h"

namespace kelp {

class PhysicsWorldImpl;

constexpr LayerMask kAllLayers = 0xFFFFFFFFu;

/// One hit of a ray. Converts to false when nothing was hit.
struct RaycastHit {
    Collider* collider = nullptr;
    Vec2 point{};
    Vec2 normal{};       // of the surface hit, pointing against the ray
    float distance = 0;  // along the ray from its origin; 0 when the origin is inside
    float fraction = 0;  // distance / ray length

    explicit operator bool() const { return collider != nullptr; }
    GameObject* gameObject() const;
    Transform* transform() const;
    /// Tag of the hit collider's object ("" when nothing was hit).
    const std::string& tag() const;
};

class PhysicsWorld : public EngineSystem {
  public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// The world of `engine`, created on first use.
    static PhysicsWorld& Of(Engine& engine);

    Engine& engine() const;
    Vec2 gravity() const;
    void SetGravity(Vec2 g);
    /// Whether queries report trigger colliders (on by default).
    bool queriesHitTriggers = true;

    /// The nearest hit within `distance` along `direction` (normalised here) from `origin` on
    /// the layers of `mask`. A ray starting inside a collider hits it at distance 0. An infinite
    /// distance is taken as kMaxRayLength.
    RaycastHit Raycast(Vec2 origin, Vec2 direction,
                       float distance = std::numeric_limits<float>::infinity(),
                       LayerMask mask = kAllLayers);
    /// Every collider the ray meets (one hit each, its nearest), nearest first.
    std::vector<RaycastHit> RaycastAll(Vec2 origin, Vec2 direction,
                                       float distance = std::numeric_limits<float>::infinity(),
                                       LayerMask mask = kAllLayers);
    /// As above into `out` (cleared first), without allocating once `out` has room.
    void RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
                    std::vector<RaycastHit>& out);
    /// Every collider that a circle overlaps (a circle cast of length 0), in creation order.
    std::vector<Collider*> OverlapCircleAll(Vec2 center, float radius, LayerMask mask = kAllLayers);
    /// The first of those, or null.
    Collider* OverlapCircle(Vec2 center, float radius, LayerMask mask = kAllLayers);
    /// Every collider containing a point, in creation order.
    std::vector<Collider*> OverlapPointAll(Vec2 point, LayerMask mask = kAllLayers);

    /// Brings every collider and body to its object's transform and fields now. Queries do it
    /// themselves for the position and layer of objects that may move (with a Rigidbody2D, a
    /// parent, or any component besides colliders); level geometry (objects carrying only
    /// colliders) and shape fields (size, radius, points, offset, isTrigger, scale) are looked
    /// at once a frame and before every physics step. Call this after changing those from code
    /// that queries again before the next frame.
    void SyncTransforms();

    /// Longest ray a query casts (infinite rays are cut to it).
    static constexpr float kMaxRayLength = 100000.0f;

    void FixedStep(float dt) override;

    PhysicsWorldImpl& impl() { return *impl_; }

  private:
    std::unique_ptr<PhysicsWorldImpl> impl_;
};

}  // namespace kelp
