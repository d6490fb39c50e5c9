#pragma once
// Ray bookkeeping over an object's box collider: bounds shrunk by a skin, the four corner
// origins, ray counts and spacing. Base of the mover and of moving platforms.
#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace kelp {

struct RaycastOrigins {
    Vec2 topLeft{}, topRight{}, bottomLeft{}, bottomRight{};
};

class RaycastController : public Component {
  public:
    LayerMask collisionMask = 0;
    static constexpr float skinWidth = 0.015f;
    int horizontalRayCount = 4;
    int verticalRayCount = 4;
    float horizontalRaySpacing = 0;
    float verticalRaySpacing = 0;
    Ref<BoxCollider2D> boxcollider;
    RaycastOrigins raycastOrigins;

    RaycastController() = default;
    RaycastController(const RaycastController& o);  // data fields; the box is found again

    /// Creation hook: finds the box collider.
    void Awake() override;
    /// Before the first frame: the ray spacing.
    void Start() override;

    /// Corners of the collider's bounds shrunk by the skin; recomputed at every move.
    void UpdateRaycastOrigins();
    /// Raises ray counts below 2 to 2 and spaces the rays over the shrunk bounds.
    void CalculateRaySpacing();

    static void Register(Registry& r);

  protected:
    /// The box collider, or null after one logged error.
    BoxCollider2D* Box();
    PhysicsWorld& world();
    Bounds SkinnedBounds();

  private:
    PhysicsWorld* world_ = nullptr;
    bool missingBoxLogged_ = false;
};

}  // namespace kelp
