#pragma once
// Scenery and effects that make a level look alive without taking part in play.
#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/draw_list.h"

namespace kelp {

class SpriteRenderer;

/// Removes its object a while after the object was created.
class AutoDestroy : public Component {
  public:
    float destroyAfterTime = 3.0f;
    void Awake() override;
    static void Register(Registry& r);
};

/// Sticks to another object (the main camera when none is set), on the chosen axes.
class FollowObject : public Component {
  public:
    Ref<GameObject> target;
    Vec2 offset{};
    bool followX = true;
    bool followY = true;
    void Start() override;
    void Update() override;
    static void Register(Registry& r);
};

/// A full-screen colour that fades to transparent over `time` seconds, then removes itself.
class CameraFadeInEffect : public Component, public Drawable {
  public:
    Color color{0, 0, 0, 1};
    float time = 1;
    float currentTime = 0;
    Color colorLerp{};
    void Start() override;
    void Update() override;
    void Draw(DrawList& out) const override;
    static void Register(Registry& r);
};

/// A sprite copy that moves with the camera by a factor and hops by its own width, so that
/// copies laid side by side never run out.
class S_Parallax : public Component {
  public:
    float length = 0;
    float startPos = 0;
    Ref<GameObject> cam;
    float parallexEffect = 0;
    void Start() override;
    void FixedUpdate() override;
    static void Register(Registry& r);
};

/// Scrolls its renderer's picture sideways, `speed` cycles per second of game time.
class WaterScrollingEffect : public Component {
  public:
    float speed = 0.1f;
    SpriteRenderer* water = nullptr;
    void Start() override;
    void Update() override;
    static void Register(Registry& r);
};

/// Scrolls up to three background layers by how far the target has moved since the start.
class BackGroundController : public Component {
  public:
    Ref<SpriteRenderer> Background, Midground, Forceground;
    float speedBG = 0, speedMG = 0, speedFG = 0;
    Ref<GameObject> target;
    float startPosX = 0;
    void Start() override;
    void Update() override;
    static void Register(Registry& r);
};

/// Four short rays around a point: walls left and right, ground under both sides.
class RayCastCheckCollision : public Component {
  public:
    struct Collison {
        bool isCollidingLeft = false, isCollidingRight = false;
        bool isCollidingBottomLeft = false, isCollidingBottomRight = false;
    };
    Ref<GameObject> RaycastPoint;
    LayerMask CollisionMask = 0;
    float rayLengthLeft = 1, rayLengthRight = 1, rayLengthBottom = 2, rayBottomRange = 0.6f;
    Collison State;
    void Start() override;
    void Update() override;
    void CheckCollision();
    static void Register(Registry& r);
};

/// The floating-point remainder of v / 1 with the sign of v: always inside (-1, 1).
float WrapOffset(double v);

}  // namespace kelp
