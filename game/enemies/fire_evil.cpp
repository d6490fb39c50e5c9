#include "game/enemies/fire_evil.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"

namespace kelp {
namespace {

/// The level's cameras, gathered for every fireball at once: looking them up walks every
/// object, so the list is kept for a second of frames (or until one of them is gone).
class CameraListCache : public EngineSystem {
  public:
    const std::vector<Ref<Camera>>& Get(const Engine& engine) {
        const int64_t frame = engine.time().frameCount;
        bool stale = frame >= refreshAt_;
        for (const Ref<Camera>& c : cameras_) stale = stale || !c;
        if (stale) {
            refreshAt_ = frame + kRefreshFrames;
            cameras_.clear();
            for (Camera* c : engine.FindObjectsOfType<Camera>()) cameras_.emplace_back(c);
        }
        return cameras_;
    }

  private:
    static constexpr int64_t kRefreshFrames = 60;
    int64_t refreshAt_ = 0;
    std::vector<Ref<Camera>> cameras_;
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
    for (const Ref<Camera>& ref : Cameras(engine()).Get(engine())) {
        const Camera* cam = ref.get();
        if (!cam || !cam->isActiveAndEnabled()) continue;
        const Vec3 c = cam->transform().position();
        const float hw = cam->halfWidth(), hh = cam->orthographicSize;
        if (b.max.x >= c.x - hw && b.min.x <= c.x + hw && b.max.y >= c.y - hh &&
            b.min.y <= c.y + hh)
            return true;
    }
    return false;
}

void FireEvil::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    transform().SetPosition(old_position);
    gameObject().SetActive(true);
}

void FireEvil::Register(Registry& r) {
    r.Register<FireEvil>("FireEvil").field("speed", &FireEvil::speed);
}

}  // namespace kelp
