/*
 * Maps linearly between world units and screen pixels around the camera's position, and finds the
 * main camera.
 */
#include "engine/render/camera.h"

#include "engine/core/engine.h"

namespace kelp {

// The camera's position maps to the screen's centre, and a point orthographicSize above it to y =
// kScreenHeight.
Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec3 c = transform().position();
    float x = (world.x - c.x) / (2 * halfWidth()) * kScreenWidth + kScreenWidth / 2;
    float y = (world.y - c.y) / (2 * orthographicSize) * kScreenHeight + kScreenHeight / 2;
    return {x, y, 0};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    Vec3 c = transform().position();
    float x = (screen.x - kScreenWidth / 2) / kScreenWidth * (2 * halfWidth()) + c.x;
    float y = (screen.y - kScreenHeight / 2) / kScreenHeight * (2 * orthographicSize) + c.y;
    return {x, y, 0};
}

// A tagged object without a Camera is passed over.
Camera* Camera::Main(const Engine& engine) {
    for (GameObject* o : engine.FindAllWithTag("MainCamera"))
        if (auto* cam = o->GetComponent<Camera>()) return cam;
    return engine.FindObjectOfType<Camera>();
}

}  // namespace kelp
