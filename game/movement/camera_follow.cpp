#include "game/movement/camera_follow.h"

#include <algorithm>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "game/movement/controller2d.h"
#include "game/movement/player.h"
#include "game/movement/smooth_damp.h"

namespace kelp {
namespace {

// Components of one kind run in scene order, and the player (a spawned copy of the equipped
// character) usually comes after the camera; so the follow step runs at the start of the
// flush, which comes after every LateUpdate.
class CameraFollowSteps final : public EngineSystem {
  public:
    void Add(CameraFollow* c) { cameras_.emplace_back(c); }
    void BeforeFlush(Engine& /*engine*/) override {
        for (std::size_t i = 0; i < cameras_.size(); ++i)
            if (CameraFollow* c = cameras_[i].get()) c->FollowStep();
        std::erase_if(cameras_, [](const Ref<CameraFollow>& c) { return !c; });
    }

  private:
    std::vector<Ref<CameraFollow>> cameras_;
};

/// The box collider the player's mover moves with.
const Collider* MoverBox(const Player& p) {
    if (auto* mover = p.gameObject().GetComponent<Controller2D>())
        if (BoxCollider2D* box = mover->boxcollider.get()) return box;
    return p.gameObject().GetComponent<BoxCollider2D>();
}

/// The input x handed to the player's last move.
float LastMoveInputX(const Player& p) {
    if (auto* mover = p.gameObject().GetComponent<Controller2D>()) return mover->playerInput.x;
    return p.input.x;
}

/// Low limit first. When the level is narrower than the view the limits cross (lo > hi); the
/// view then stays at the low limit, rather than jumping to the high one whenever the value
/// passes the low limit.
float ClampLowFirst(float v, float lo, float hi) {
    if (v < lo || lo > hi) return lo;
    if (v > hi) return hi;
    return v;
}

}  // namespace

void CameraFollow::Awake() {
    started_ = false;  // a copy of a live camera starts again
    auto* steps = engine().GetSystem<CameraFollowSteps>();
    if (!steps) steps = engine().AddSystem(std::make_unique<CameraFollowSteps>());
    steps->Add(this);
}

void CameraFollow::Start() {
    started_ = true;
    target = engine().FindObjectOfType<kelp::Player>();
    const Collider* box = target ? MoverBox(*target) : nullptr;
    if (!target)
        log::Error("Level data error: CameraFollow \"{}\" found no Player", gameObject().name);
    else if (!box)
        log::Error("Level data error: the Player has no box collider for the camera to follow");
    if (box) focusArea = kelp::FocusArea(box->bounds(), focusAreaSize);

    const Collider* limits = Bounds.get();
    if (!limits) {
        log::Error(
            "CameraFollow \"{}\": please add the Bounds object (a box collider) to limit the "
            "camera",
            gameObject().name);
        return;
    }
    const kelp::Bounds b = limits->bounds();
    _min = b.min;
    _max = b.max;
    isFollowing = true;
}

void CameraFollow::FollowStep() {
    if (!started_ || !isFollowing || !isActiveAndEnabled()) return;
    kelp::Player* player = target.get();
    const Collider* box = player ? MoverBox(*player) : nullptr;
    if (!box) return;
    const float dt = engine().time().deltaTime;

    focusArea.Update(box->bounds());
    Vec2 focus = focusArea.centre + Vec2{0, verticalOffset};

    if (focusArea.velocity.x != 0) {
        lookAheadDirX = Sign(focusArea.velocity.x);
        const float inputX = LastMoveInputX(*player);
        if (inputX != 0 && Sign(inputX) == lookAheadDirX) {
            lookAheadStopped = false;
            targetLookAheadX = lookAheadDirX * lookAheadDstX;
        } else if (!lookAheadStopped) {
            // Once the push ends the lead goes only a quarter of the remaining way.
            lookAheadStopped = true;
            targetLookAheadX =
                currentLookAheadX + (lookAheadDirX * lookAheadDstX - currentLookAheadX) / 4;
        }
    }

    currentLookAheadX =
        SmoothDamp(currentLookAheadX, targetLookAheadX, smoothLookVelocityX, lookSmoothTimeX, dt);
    focus.y =
        SmoothDamp(transform().position().y, focus.y, smoothVelocityY, verticalSmoothTime, dt);
    focus.x += currentLookAheadX;

    Camera* cam = gameObject().GetComponent<Camera>();
    if (!cam) cam = Camera::Main(engine());
    const float halfHeight = cam ? cam->orthographicSize : 0;
    const float halfWidth = cam ? cam->halfWidth() : 0;
    focus.x = ClampLowFirst(focus.x, _min.x + halfWidth, _max.x - halfWidth);
    focus.y = ClampLowFirst(focus.y, _min.y + halfHeight, _max.y - halfHeight);

    transform().SetPosition(Vec3{focus.x, focus.y, -10});
}

void CameraFollow::Register(Registry& r) {
    r.Register<CameraFollow>("CameraFollow")
        .field("Bounds", &CameraFollow::Bounds)
        .field("verticalOffset", &CameraFollow::verticalOffset)
        .field("lookAheadDstX", &CameraFollow::lookAheadDstX)
        .field("lookSmoothTimeX", &CameraFollow::lookSmoothTimeX)
        .field("verticalSmoothTime", &CameraFollow::verticalSmoothTime)
        .field("focusAreaSize", &CameraFollow::focusAreaSize);
}

}  // namespace kelp
