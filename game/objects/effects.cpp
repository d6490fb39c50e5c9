#include "game/objects/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"

namespace kelp {
namespace {

GameObject* MainCameraObject(Engine& e) {
    Camera* c = Camera::Main(e);
    return c ? &c->gameObject() : nullptr;
}

}  // namespace

float WrapOffset(double v) { return static_cast<float>(std::fmod(v, 1.0)); }

void AutoDestroy::Awake() { engine().Destroy(&gameObject(), destroyAfterTime); }

void FollowObject::Start() {
    if (!target) target = MainCameraObject(engine());
}

void FollowObject::Update() {
    GameObject* t = target.get();
    if (!t || (!followX && !followY)) return;
    Vec3 p = t->transform().position();
    Vec3 own = transform().position();
    transform().SetPosition(Vec3{followX ? p.x + offset.x : own.x, followY ? p.y + offset.y : own.y, own.z});
}

void CameraFadeInEffect::Start() {
    currentTime = 0;
    colorLerp = color;
}

void CameraFadeInEffect::Update() {
    currentTime += engine().time().deltaTime;
    float t = time > 0 ? std::clamp(currentTime / time, 0.0f, 1.0f) : 1.0f;
    colorLerp = {color.r + (0 - color.r) * t, color.g + (0 - color.g) * t, color.b + (0 - color.b) * t,
                 color.a + (0 - color.a) * t};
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
    if (auto* r = gameObject().GetComponent<SpriteRenderer>(); r && r->sprite && r->sprite->pixelsPerUnit > 0)
        length = r->sprite->width / r->sprite->pixelsPerUnit * std::fabs(transform().lossyScale().x);
    if (!cam) cam = MainCameraObject(engine());
}

void S_Parallax::FixedUpdate() {
    GameObject* c = cam.get();
    if (!c) return;
    float cx = c->transform().position().x;
    float temp = cx * (1 - parallexEffect);
    float dist = cx * parallexEffect;
    Vec3 p = transform().position();
    transform().SetPosition(Vec3{startPos + dist, p.y, p.z});
    if (temp > startPos + length) startPos += length;
    else if (temp < startPos - length) startPos -= length;
}

void AutoDestroy::Register(Registry& r) {
    r.Register<AutoDestroy>("AutoDestroy").field("destroyAfterTime", &AutoDestroy::destroyAfterTime);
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

void S_Parallax::Register(Registry& r) {
    r.Register<S_Parallax>("S_Parallax")
        .field("cam", &S_Parallax::cam)
        .field("parallexEffect", &S_Parallax::parallexEffect);
}

}  // namespace kelp
