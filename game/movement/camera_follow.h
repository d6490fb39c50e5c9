#pragma once
// Moves the level's camera after the player: it centres on a focus rectangle that the
// player's collider pushes along, leads in the direction of travel, eases its height, and
// never shows anything outside the level's bounds rectangle.
//
// The step runs after every component's LateUpdate of the frame, so that it always sees the
// player's move of the same frame, wherever the two objects sit in the scene.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "game/flow/actors.h"
#include "game/movement/focus_area.h"

namespace kelp {

class Collider;
class Player;

class CameraFollow : public Component, public IFollowCamera {
  public:
    // Level data.
    /// The level's limit rectangle (a box collider).
    Ref<Collider> Bounds;
    float verticalOffset = 0;
    float lookAheadDstX = 0;
    float lookSmoothTimeX = 0;
    float verticalSmoothTime = 0;
    Vec2 focusAreaSize{};

    /// Lower-left and upper-right corners of what the view may show.
    Vec2 _min{}, _max{};
    /// The camera follows only while true; the level flow switches it.
    bool isFollowing = false;
    void SetFollowing(bool on) override { isFollowing = on; }
    Ref<kelp::Player> target;
    kelp::FocusArea focusArea;
    float currentLookAheadX = 0;
    float targetLookAheadX = 0;
    float lookAheadDirX = 0;
    float smoothLookVelocityX = 0;
    float smoothVelocityY = 0;
    bool lookAheadStopped = false;

    void Awake() override;
    void Start() override;
    /// One follow step; the engine calls it after every LateUpdate of the frame.
    void FollowStep();

    static void Register(Registry& r);

  private:
    bool started_ = false;
};

}  // namespace kelp
