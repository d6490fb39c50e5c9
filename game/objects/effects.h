#pragma once
// Scenery and effects that make a level look alive without taking part in play.
#include "engine/core/component.h"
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

/// The floating-point remainder of v / 1 with the sign of v: always inside (-1, 1).
float WrapOffset(double v);

}  // namespace kelp
