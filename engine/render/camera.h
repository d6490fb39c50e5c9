#pragma once
// The orthographic camera: what part of the world the screen shows.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Camera : public Component {
  public:
    /// Half the height of the view, in world units.
    float orthographicSize = 5;
    /// What the screen shows where nothing is drawn.
    Color backgroundColor{0.12f, 0.18f, 0.35f, 1};
    /// Size of the screen in logical pixels (origin bottom left for screen points).
    static constexpr float kScreenWidth = 480;
    static constexpr float kScreenHeight = 270;

    float aspect() const { return kScreenWidth / kScreenHeight; }
    float halfWidth() const { return orthographicSize * aspect(); }
    /// World point -> screen point in logical pixels, (0, 0) at the bottom left.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    Vec3 ScreenToWorldPoint(Vec3 screen) const;

    /// The camera tagged "MainCamera", else the first camera found; null without one.
    static Camera* Main(const Engine& engine);

    static void Register(Registry& r) {
        r.Register<Camera>("Camera")
            .field("orthographicSize", &Camera::orthographicSize)
            .field("backgroundColor", &Camera::backgroundColor);
    }
};

}  // namespace kelp
