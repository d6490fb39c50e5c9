#include "game/enemies/fire_evil.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"

namespace kelp {
namespace {

/// The cameras of the current frame, gathered once per frame for every fireball.
class CameraListCache : public EngineSystem {
public:
    const std::vector<Camera*>& Get(const Engine& engine) {
        if (frame_ != engine.time().frameCount) {
            frame_ = engine.time().frameCount;
            cameras_ = engine.FindObjectsOfType<Camera>();
        }
        return cameras_;
    }
    void BeforeFlush() override { frame_ = -1; }  // removals at the flush may take a camera

private:
    int64_t frame_ = -1;
    std::vector<Camera*> cameras_;
};

CameraListCache& Cameras(Engine& engine) {
    if (auto* c = engine.GetSystem<CameraListCache>()) return *c;
    return *engine.AddSystem(std::make_unique<CameraListCache>());
}

struct Box {
    Vec2 min, max;
};

/// The world box of a renderer's sprite; a sprite of unknown size is a point at its pivot.
Box SpriteBox(const SpriteRenderer& r) {
    const Transform& t = r.transform();
    const Vec3 p = t.position();
    const Sprite* s = r.sprite.get();
    if (!s || s->width <= 0 || s->height <= 0) return {p.xy(), p.xy()};
    const Vec3 scale = t.lossyScale();
    const float ppu = s->pixelsPerUnit > 0 ? s->pixelsPerUnit : 16;
    const float w = static_cast<float>(s->width) / ppu * std::fabs(scale.x);
    const float h = static_cast<float>(s->height) / ppu * std::fabs(scale.y);
    if (t.rotation() != 0) {
        // Turned: the circle around the pivot that holds every turn of the picture.
        const float r2 = std::sqrt(w * w + h * h);
        return {{p.x - r2, p.y - r2}, {p.x + r2, p.y + r2}};
    }
    const float left = scale.x >= 0 ? s->pivotX * w : (1 - s->pivotX) * w;
    const float bottom = scale.y >= 0 ? s->pivotY * h : (1 - s->pivotY) * h;
    return {{p.x - left, p.y - bottom}, {p.x - left + w, p.y - bottom + h}};
}

}  // namespace

void FireEvil::Start() {
    _direction = transform().localScale.x > 0 ? -1.0f : 1.0f;
    old_position = transform().position();
}

void FireEvil::Update() {
    // Along its own x axis, as turned.
    const float d = speed * engine().time().deltaTime * _direction;
    const float r = transform().rotation() * kDegToRad;
    Vec3 p = transform().position();
    p.x += d * std::cos(r);
    p.y += d * std::sin(r);
    transform().SetPosition(p);

    if (!gameObject().GetComponentInChildren<SpriteRenderer>()) return;  // nothing to be seen
    const bool seen = SeenByACamera();
    if (seen_ && !seen) {
        gameObject().SetActive(false);
        return;
    }
    seen_ = seen;
}

bool FireEvil::SeenByACamera() const {
    const SpriteRenderer* r = gameObject().GetComponentInChildren<SpriteRenderer>();
    if (!r || !r->enabled()) return false;
    const Box b = SpriteBox(*r);
    for (const Camera* cam : Cameras(engine()).Get(engine())) {
        const Vec3 c = cam->transform().position();
        const float hw = cam->halfWidth(), hh = cam->orthographicSize;
        if (b.max.x >= c.x - hw && b.min.x <= c.x + hw && b.max.y >= c.y - hh && b.min.y <= c.y + hh)
            return true;
    }
    return false;
}

void FireEvil::OnPlayerRespawnInThisCheckPoint(CheckPoint&, Player&) {
    transform().SetPosition(old_position);
    gameObject().SetActive(true);
}

void FireEvil::Register(Registry& r) {
    r.Register<FireEvil>("FireEvil").field("speed", &FireEvil::speed);
}

}  // namespace kelp
