/*
 * Small independent components that drive an object's position, texture offset, screen colour or
 * lifetime, plus one that probes the physics world with rays. Those that follow a target or camera
 * settle it in Start, with the main camera as fallback, and look the reference up again on each
 * update, so a missing one just skips the work. Both texture scrollers pass their offset through
 * WrapOffset. CheckCollision leaves its results in State, where they stand until the next check.
 */
#include "game/objects/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"

namespace kelp {
namespace {

GameObject* MainCameraObject(Engine& e) {
    Camera* c = Camera::Main(e);
    return c ? &c->gameObject() : nullptr;
}

}  // namespace

// The wrap is done in double and narrowed afterwards, so a large input loses less of its fraction.
// 12.75 gives 0.75 and -12.75 gives -0.75.
float WrapOffset(double v) {
    return static_cast<float>(std::fmod(v, 1.0));
}

// The delay is read once, here; the component has no update of its own.
void AutoDestroy::Awake() {
    engine().Destroy(&gameObject(), destroyAfterTime);
}

void FollowObject::Start() {
    if (!target) target = MainCameraObject(engine());
}

void FollowObject::Update() {
    GameObject* t = target.get();
    if (!t || (!followX && !followY)) return;
    Vec3 p = t->transform().position();
    Vec3 own = transform().position();
    // An axis that is not followed keeps its own coordinate, and z is kept in every case. With the
    // target at (10, 4), offset (1, 2) and followY off, x becomes 11 and y stays.
    transform().SetPosition(
        Vec3{followX ? p.x + offset.x : own.x, followY ? p.y + offset.y : own.y, own.z});
}

void CameraFadeInEffect::Start() {
    currentTime = 0;
    // Set here so that a draw before the first Update shows the full colour.
    colorLerp = color;
}

void CameraFadeInEffect::Update() {
    currentTime += engine().time().deltaTime;
    // The clamp holds t at 1 once the time is up, and a zero or negative time takes 1 without
    // dividing. All four channels go to 0: with time 2 and 0.5 seconds gone, t is 0.25 and an
    // alpha of 1 becomes 0.75.
    float t = time > 0 ? std::clamp(currentTime / time, 0.0f, 1.0f) : 1.0f;
    colorLerp = {color.r + (0 - color.r) * t, color.g + (0 - color.g) * t,
                 color.b + (0 - color.b) * t, color.a + (0 - color.a) * t};
    if (currentTime > time || time <= 0) engine().Destroy(&gameObject());
}

void CameraFadeInEffect::Draw(DrawList& out) const {
    DrawItem d;
    d.kind = DrawItem::Kind::Rect;
    d.screenSpace = true;
    d.order = 1000;  // over the whole screen, HUD included
    d.position = {0, 0};
    d.size = {Camera::kScreenWidth, Camera::kScreenHeight};
    d.color = colorLerp;
    out.Add(d);
}

void S_Parallax::Start() {
    startPos = transform().position().x;
    // The width in world units: 1000 pixels at 100 per unit and scale 2 give 20. fabs keeps it
    // positive for a mirrored sprite. Without a usable sprite length keeps its default 0, and the
    // hops below move nothing.
    if (auto* r = gameObject().GetComponent<SpriteRenderer>();
        r && r->sprite && r->sprite->pixelsPerUnit > 0)
        length =
            r->sprite->width / r->sprite->pixelsPerUnit * std::fabs(transform().lossyScale().x);
    if (!cam) cam = MainCameraObject(engine());
}

void S_Parallax::FixedUpdate() {
    GameObject* c = cam.get();
    if (!c) return;
    float cx = c->transform().position().x;
    // dist is the part of the camera's x that the copy follows, temp the part by which the camera
    // slides past it. With startPos 0, length 20, factor 0.5 and the camera at 42, both are 21:
    // the copy goes to 21, then startPos becomes 20.
    float temp = cx * (1 - parallexEffect);
    float dist = cx * parallexEffect;
    Vec3 p = transform().position();
    transform().SetPosition(Vec3{startPos + dist, p.y, p.z});
    // The base changes after the position is set, so a hop shows on the next fixed step, and one
    // step hops at most one width.
    if (temp > startPos + length)
        startPos += length;
    else if (temp < startPos - length)
        startPos -= length;
}

void WaterScrollingEffect::Start() {
    water = GetComponent<SpriteRenderer>();
}

void WaterScrollingEffect::Update() {
    // Worked out from the clock, not summed up frame by frame, so rounding errors do not pile up.
    if (water) water->textureOffset.x = WrapOffset(speed * engine().time().time);
}

void BackGroundController::Start() {
    if (!target) target = MainCameraObject(engine());
    // The zero point of the scroll; it stays 0 if there is no target yet.
    if (GameObject* t = target.get()) startPosX = t->transform().position().x;
}

void BackGroundController::Update() {
    GameObject* t = target.get();
    if (!t) return;
    // Only the textures shift, not the layers' objects. With d at 30 and a speed of 0.05 the
    // offset 1.5 wraps to about 0.5.
    double d = static_cast<double>(t->transform().position().x) - startPosX;
    if (SpriteRenderer* r = Background.get()) r->textureOffset.x = WrapOffset(d * speedBG);
    if (SpriteRenderer* r = Midground.get()) r->textureOffset.x = WrapOffset(d * speedMG);
    if (SpriteRenderer* r = Forceground.get()) r->textureOffset.x = WrapOffset(d * speedFG);
}

void RayCastCheckCollision::Start() {
    if (!RaycastPoint) RaycastPoint = &gameObject();
    // Fills State before the first Update.
    CheckCollision();
}

void RayCastCheckCollision::Update() {
    CheckCollision();
}

void RayCastCheckCollision::CheckCollision() {
    GameObject* origin = RaycastPoint.get();
    // State keeps its last results when the point is gone.
    if (!origin) return;
    Vec2 o = origin->transform().position().xy();
    PhysicsWorld& w = PhysicsWorld::Of(engine());
    // The side rays start 0.2 above the point, the downward ones 0.1 below it and half of
    // rayBottomRange to either side: 0.3 each way with the default 0.6.
    State.isCollidingLeft =
        bool(w.Raycast({o.x, o.y + 0.2f}, {-1, 0}, rayLengthLeft, CollisionMask));
    State.isCollidingRight =
        bool(w.Raycast({o.x, o.y + 0.2f}, {1, 0}, rayLengthRight, CollisionMask));
    State.isCollidingBottomLeft = bool(w.Raycast({o.x - 0.5f * rayBottomRange, o.y - 0.1f}, {0, -1},
                                                 rayLengthBottom, CollisionMask));
    State.isCollidingBottomRight = bool(w.Raycast({o.x + 0.5f * rayBottomRange, o.y - 0.1f},
                                                  {0, -1}, rayLengthBottom, CollisionMask));
}

void WaterScrollingEffect::Register(Registry& r) {
    r.Register<WaterScrollingEffect>("WaterScrollingEffect")
        .field("speed", &WaterScrollingEffect::speed);
}

void BackGroundController::Register(Registry& r) {
    r.Register<BackGroundController>("BackGroundController")
        .field("Background", &BackGroundController::Background)
        .field("Midground", &BackGroundController::Midground)
        .field("Forceground", &BackGroundController::Forceground)
        .field("speedBG", &BackGroundController::speedBG)
        .field("speedMG", &BackGroundController::speedMG)
        .field("speedFG", &BackGroundController::speedFG)
        .field("target", &BackGroundController::target);
}

void RayCastCheckCollision::Register(Registry& r) {
    r.Register<RayCastCheckCollision>("RayCastCheckCollision")
        .field("RaycastPoint", &RayCastCheckCollision::RaycastPoint)
        .maskField("CollisionMask", &RayCastCheckCollision::CollisionMask)
        .field("rayLengthLeft", &RayCastCheckCollision::rayLengthLeft)
        .field("rayLengthRight", &RayCastCheckCollision::rayLengthRight)
        .field("rayLengthBottom", &RayCastCheckCollision::rayLengthBottom)
        .field("rayBottomRange", &RayCastCheckCollision::rayBottomRange);
}

void AutoDestroy::Register(Registry& r) {
    r.Register<AutoDestroy>("AutoDestroy")
        .field("destroyAfterTime", &AutoDestroy::destroyAfterTime);
}

void FollowObject::Register(Registry& r) {
    r.Register<FollowObject>("FollowObject")
        .field("target", &FollowObject::target)
        .field("offset", &FollowObject::offset)
        .field("followX", &FollowObject::followX)
        .field("followY", &FollowObject::followY);
}

void CameraFadeInEffect::Register(Registry& r) {
    r.Register<CameraFadeInEffect>("CameraFadeInEffect")
        .field("color", &CameraFadeInEffect::color)
        .field("time", &CameraFadeInEffect::time);
}

// length and startPos are not registered, since Start works them out.
void S_Parallax::Register(Registry& r) {
    r.Register<S_Parallax>("S_Parallax")
        .field("cam", &S_Parallax::cam)
        .field("parallexEffect", &S_Parallax::parallexEffect);
}

}  // namespace kelp
