#pragma once
// Colliders: shapes on an object's layer that queries, triggers and bodies see. A collider is in
// the physics world while its component is enabled and its object is active; it follows its
// object's transform (position, rotation about z, scale).
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/physics/bounds.h"

namespace kelp {

class PhysicsWorld;
class PhysicsWorldImpl;
class Rigidbody2D;
class ShapeSink;
struct ColliderState;

class Collider : public Component {
  public:
    /// Triggers report overlaps (OnTriggerEnter/Stay/Exit) and push nothing.
    bool isTrigger = false;
    /// Shape centre relative to the object, in its local (unscaled) space.
    Vec2 offset{};

    Collider() = default;
    Collider(const Collider& o);  // data fields only
    ~Collider() override;

    /// The collider's box in world space, from the current transform.
    virtual Bounds bounds() const = 0;
    /// Its object's tag and layer (read live, so changing them needs no resync).
    const std::string& tag() const { return gameObject().tag; }
    int layer() const { return gameObject().layer; }
    /// The enabled Rigidbody2D of this collider's object, if any.
    Rigidbody2D* attachedRigidbody() const;
    /// Whether the collider is in the physics world now.
    bool attached() const { return state_ != nullptr; }
    /// Whether a world point lies in the collider (solid shapes and closed loops; an open edge
    /// has no inside). False when the collider is switched off.
    bool OverlapPoint(Vec2 point) const;

    void OnEnable() override;
    void OnDisable() override;

    static void Register(Registry& r);

  protected:
    friend class PhysicsWorldImpl;
    /// Hands the fixtures' geometry to `sink`, in the body's space with `scale` applied.
    virtual void BuildShapes(ShapeSink& sink, Vec2 scale) const = 0;
    /// True when a field that shapes the fixtures differs from the last build.
    virtual bool ShapeChanged() const = 0;
    /// Remembers the fields of this build.
    virtual void RememberShape() = 0;

    Vec2 builtOffset_{};

  private:
    ColliderState* state_ = nullptr;
    PhysicsWorldImpl* world_ = nullptr;
};

class BoxCollider2D : public Collider {
  public:
    Vec2 size{1, 1};

    BoxCollider2D() = default;
    BoxCollider2D(const BoxCollider2D&) = default;
    Bounds bounds() const override;
    static void Register(Registry& r);

  protected:
    void BuildShapes(ShapeSink& sink, Vec2 scale) const override;
    bool ShapeChanged() const override;
    void RememberShape() override;

  private:
    Vec2 builtSize_{};
};

class CircleCollider2D : public Collider {
  public:
    float radius = 0.5f;

    CircleCollider2D() = default;
    CircleCollider2D(const CircleCollider2D&) = default;
    Bounds bounds() const override;
    static void Register(Registry& r);

  protected:
    void BuildShapes(ShapeSink& sink, Vec2 scale) const override;
    bool ShapeChanged() const override;
    void RememberShape() override;

  private:
    float builtRadius_ = 0;
};

/// A simple polygon (convex or not; split into convex pieces when needed).
class PolygonCollider2D : public Collider {
  public:
    std::vector<Vec2> points;

    PolygonCollider2D() = default;
    PolygonCollider2D(const PolygonCollider2D&) = default;
    Bounds bounds() const override;
    static void Register(Registry& r);

  protected:
    void BuildShapes(ShapeSink& sink, Vec2 scale) const override;
    bool ShapeChanged() const override;
    void RememberShape() override;

  private:
    std::vector<Vec2> builtPoints_;
};

/// A polyline, solid from both sides (slopes, thin ground). With `loop` it is a closed outline
/// whose inside is solid for queries (merged ground): a ray starting inside it hits at distance 0.
class EdgeCollider2D : public Collider {
  public:
    std::vector<Vec2> points;
    bool loop = false;

    EdgeCollider2D() = default;
    EdgeCollider2D(const EdgeCollider2D&) = default;
    Bounds bounds() const override;
    static void Register(Registry& r);

  protected:
    void BuildShapes(ShapeSink& sink, Vec2 scale) const override;
    bool ShapeChanged() const override;
    void RememberShape() override;

  private:
    std::vector<Vec2> builtPoints_;
    bool builtLoop_ = false;
};

}  // namespace kelp
