// The follow camera: focus area, look-ahead, vertical easing, the level's limits, and the zone
// that moves the lower-left limit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/input_frame.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "game/game_types.h"
#include "game/movement/camera_follow.h"
#include "game/movement/controller2d.h"
#include "game/movement/player.h"
#include "game/movement/reset_bound_camera.h"

namespace kelp::testing {
namespace {

/// Moves its object through the mover in LateUpdate, as the player does, with a given input.
class MoveDriver : public Component {
  public:
    // Applied again in each LateUpdate until it is changed, unless `once` is set.
    Vec3 step{};  // per frame
    // Kept apart from the step, so a test can carry the player one way while the input points the
    // other way or nowhere.
    Vec2 input{};
    bool once = false;  // the step is for the next frame only
    void LateUpdate() override {
        // Needs a Controller2D on the same object; MakePlayer adds it before the driver.
        GetComponent<Controller2D>()->Move(step, input);
        if (once) step = {};
        once = false;
    }
};

// Doubles as the camera's orthographic size, which is half the view's height: the view is 10 high.
constexpr float kHalfHeight = 5;
// How near the camera's centre may come to a side limit. The float is multiplied first, so the
// division is never done in whole numbers.
constexpr float kHalfWidth = kHalfHeight * Camera::kScreenWidth / Camera::kScreenHeight;

class CameraTest : public ::testing::Test {
  protected:
    // Captured lines are cleared first, so that ErrorCount sees only this test's errors.
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterGameTypes();
        engine = std::make_unique<Engine>();
    }
    // The raw pointers below lead into the engine's objects and end with it. Each test gets a new
    // fixture, so they start as null again.
    void TearDown() override { engine.reset(); }

    /// The level's limit box, from `min` to `max`.
    GameObject* LevelBounds(Vec2 min, Vec2 max) {
        GameObject* o = engine->CreateObject("Bounds");
        // The centre is halfway between the corners and the size is their difference: (-100, -10)
        // to (100, 90) gives centre (0, 40) and size 200 x 100.
        o->transform().SetPosition(Vec3{(min.x + max.x) / 2, (min.y + max.y) / 2, 0});
        auto* box = o->AddComponent<BoxCollider2D>();
        box->size = max - min;
        box->isTrigger = true;
        return o;
    }
    /// The camera, placed at `at`, limited by `bounds` (none: no limit object).
    CameraFollow* MakeCamera(Vec2 at, GameObject* bounds) {
        GameObject* o = engine->CreateObject("Main Camera");
        o->tag = "MainCamera";
        o->transform().SetPosition(Vec3{at.x, at.y, -10});
        o->AddComponent<Camera>()->orthographicSize = kHalfHeight;
        cam = o->AddComponent<CameraFollow>();
        cam->Bounds = bounds ? bounds->GetComponent<Collider>() : nullptr;
        cam->focusAreaSize = {3, 5};
        cam->verticalOffset = 1;
        // No lead and no vertical easing, so the camera's place can be computed exactly as the
        // focus centre plus the offset. Tests of the lead or the easing raise these after this
        // call.
        cam->lookAheadDstX = 0;
        cam->lookSmoothTimeX = 0.5f;
        cam->verticalSmoothTime = 0;
        return cam;
    }
    /// A 1 x 1 player standing at `feet`, after the camera in scene order; its own frame logic
    /// is off and `driver` moves it.
    void MakePlayer(Vec2 feet) {
        GameObject* o = engine->CreateObject("Player");
        o->layer = *Layers::Index("Player");
        // The box reaches half a unit each way, so its centre goes 0.5 above the feet.
        o->transform().SetPosition(Vec3{feet.x, feet.y + 0.5f, 0});
        box = o->AddComponent<BoxCollider2D>();
        o->AddComponent<Controller2D>();
        player = o->AddComponent<Player>();
        player->SetEnabled(false);
        driver = o->AddComponent<MoveDriver>();
    }
    /// The usual scene: wide limits, the camera on the focus centre, the player on the origin.
    void Scene() {
        // The focus area stands 5 high on feet at y 0, so its centre is at 2.5; the offset of 1
        // makes 3.5. The camera starts where it belongs and has no way to travel.
        MakeCamera({0, 3.5f}, LevelBounds({-100, -10}, {100, 90}));
        MakePlayer({0, 0});
        Run(2);  // join, start
    }
    void Run(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }
    Vec3 CamPos() const { return cam->transform().position(); }
    void Drive(Vec2 step, Vec2 input = {}) {
        driver->step = step;
        driver->input = input;
        driver->once = false;
    }
    // Moves the player by this much in the next frame only; the driver then clears its step.
    void Jump(Vec2 by) {
        driver->step = by;
        driver->input = {};
        driver->once = true;
    }
    int ErrorCount() const { return static_cast<int>(log::CapturedCounts()[2]); }

    std::unique_ptr<Engine> engine;
    CameraFollow* cam = nullptr;
    Player* player = nullptr;
    BoxCollider2D* box = nullptr;
    MoveDriver* driver = nullptr;
};

TEST_F(CameraTest, TheFocusAreaStandsOnThePlayersFeet) {
    Scene();
    EXPECT_TRUE(cam->isFollowing);
    EXPECT_EQ(cam->_min, (Vec2{-100, -10}));
    EXPECT_EQ(cam->_max, (Vec2{100, 90}));
    // Nothing in the scene sets the target; the camera has found the player by itself.
    EXPECT_EQ(cam->target.get(), player);
    // Half of the width 3 on each side of the player's x. The bottom is on the feet, not around
    // the player's centre.
    EXPECT_FLOAT_EQ(cam->focusArea.left, -1.5f);
    EXPECT_FLOAT_EQ(cam->focusArea.right, 1.5f);
    EXPECT_FLOAT_EQ(cam->focusArea.bottom, 0);
    EXPECT_FLOAT_EQ(cam->focusArea.top, 5);
    EXPECT_EQ(CamPos(), (Vec3{0, 3.5f, -10})) << "centre (0, 2.5) plus the vertical offset";
}

TEST_F(CameraTest, MovingInsideTheFocusAreaLeavesTheCameraWhereItIs) {
    Scene();
    // Steps exact in binary, so that the edges meet exactly.
    Drive({0.0625f, 0}, {1, 0});
    for (int i = 0; i < 8; ++i) {  // the right edge goes from 0.5 to 1.0 of 1.5
        Run(1);
        ASSERT_EQ(CamPos(), (Vec3{0, 3.5f, -10})) << "frame " << i;
    }
    Jump({0, 2});  // the top goes to 3 of 5
    Run(1);
    EXPECT_EQ(CamPos(), (Vec3{0, 3.5f, -10}));
    Drive({-0.125f, 0}, {-1, 0});  // the left edge goes from 0 to -1.5, touching the area's
    Run(12);
    EXPECT_EQ(CamPos(), (Vec3{0, 3.5f, -10}));
    // Touching the edge is not crossing it, so the area has not shifted.
    EXPECT_EQ(cam->focusArea.velocity, (Vec2{0, 0}));

    Drive({-0.25f, 0}, {-1, 0});  // now past the left edge by 0.25 a frame
    Run(1);
    // The velocity is the area's shift in this frame: the player's edge is at -1.75, the area's
    // was at -1.5.
    EXPECT_FLOAT_EQ(cam->focusArea.velocity.x, -0.25f);
    EXPECT_FLOAT_EQ(CamPos().x, -0.25f) << "x follows the area at once";
}

TEST_F(CameraTest, InsideTheAreaTheHeightOnlyEasesTowardItsUnchangedTarget) {
    MakeCamera({0, 0}, LevelBounds({-100, -10}, {100, 90}));
    cam->verticalSmoothTime = 0.3f;
    MakePlayer({0, 0});
    Run(2);
    // Ten steps of 0.05 take the right edge from 0.5 to 1.0, short of the area's 1.5. So x must
    // not move, and any change in height is easing alone, from 0 toward 3.5.
    Drive({0.05f, 0}, {1, 0});
    float lastY = CamPos().y;
    for (int i = 0; i < 10; ++i) {
        Run(1);
        EXPECT_EQ(CamPos().x, 0);
        EXPECT_GT(CamPos().y, lastY);
        EXPECT_LE(CamPos().y, 3.5f);
        lastY = CamPos().y;
    }
}

TEST_F(CameraTest, TheLeadIsSetWhilePushingCutToAQuarterWhenThePushEndsAndRestored) {
    Scene();
    cam->lookAheadDstX = 4;
    Drive({0.1f, 0}, {1, 0});
    // Twenty steps take the player's right edge from 0.5 to 2.5. It passes the area's 1.5 about
    // halfway, so the area has been pushed for the last ten or so.
    Run(20);  // the area has been moving right for a while
    EXPECT_EQ(cam->lookAheadDirX, 1);
    EXPECT_EQ(cam->targetLookAheadX, 4);
    EXPECT_FALSE(cam->lookAheadStopped);
    const float lead = cam->currentLookAheadX;
    // The target jumps to 4 at once but the lead is smoothed over time, so it is still on its way.
    EXPECT_GT(lead, 0);
    EXPECT_LT(lead, 4);
    EXPECT_FLOAT_EQ(CamPos().x, cam->focusArea.centre.x + lead) << "only the lead is smoothed";

    struct Release {
        const char* name;
        float input;
    };
    for (Release r : {Release{"input released", 0}, Release{"input reversed", -1}}) {
        SCOPED_TRACE(r.name);
        // Pushes again first, so that the second case also starts from the full target and not
        // from the first one's cut.
        Drive({0.1f, 0}, {1, 0});
        Run(5);
        ASSERT_EQ(cam->targetLookAheadX, 4);
        Drive({0.1f, 0}, {r.input, 0});  // still carried to the right
        const float before = cam->currentLookAheadX;
        Run(1);
        // Records that the cut has been made, so later frames without a push leave the target
        // alone.
        EXPECT_TRUE(cam->lookAheadStopped);
        // The cut keeps a quarter of the way still to go, measured from the lead as it was before
        // this frame: with a lead of 2 the target becomes 2 + (4 - 2) / 4 = 2.5.
        EXPECT_FLOAT_EQ(cam->targetLookAheadX, before + (4 - before) / 4);
        const float cut = cam->targetLookAheadX;
        Run(10);
        EXPECT_EQ(cam->targetLookAheadX, cut) << "cut once, not again every frame";

        Drive({0.1f, 0}, {1, 0});
        Run(1);
        EXPECT_FALSE(cam->lookAheadStopped);
        EXPECT_EQ(cam->targetLookAheadX, 4) << "pushing again restores the full lead";
    }
}

TEST_F(CameraTest, ALevelNarrowerThanTheViewKeepsTheViewAtItsLeftLimit) {
    MakeCamera({0, 0}, LevelBounds({0, 0}, {10, 6}));
    MakePlayer({5, 1});
    Run(2);
    // Sixty steps each way take the player from x 5 to 17, then back to -1 and up by 6, so it
    // leaves the level on both sides and at the top.
    for (Vec2 step : {Vec2{0.2f, 0}, Vec2{-0.3f, 0.1f}}) {
        Drive(step, {Sign(step.x), 0});
        for (int i = 0; i < 60; ++i) {
            Run(1);
            // The two limits cross here: in height the bottom one asks for at least 0 + 5 = 5 and
            // the top one for at most 6 - 5 = 1. The lower-left limit must win, whichever way the
            // player goes.
            ASSERT_FLOAT_EQ(CamPos().x, kHalfWidth);
            ASSERT_FLOAT_EQ(CamPos().y, kHalfHeight)
                << "a level lower than the view: the bottom limit";
        }
    }
}

TEST_F(CameraTest, HeightIsEasedWhileTheAreaIsFollowedAtOnceInX) {
    MakeCamera({0, 3.5f}, LevelBounds({-100, -10}, {100, 90}));
    cam->verticalSmoothTime = 0.25f;
    MakePlayer({0, 0});
    Run(2);
    Jump({2, 6});  // the top goes to 7: the area goes up 2, and right 1
    Run(1);
    EXPECT_FLOAT_EQ(CamPos().x, 1) << "x is not smoothed";
    // The area's centre rises from 2.5 to 4.5, and the offset adds 1.
    const float target = 5.5f;
    EXPECT_GT(CamPos().y, 3.5f);
    EXPECT_LT(CamPos().y, target - 0.1f) << "y only starts on its way";
    float lastY = CamPos().y;
    // Long enough for the easing to settle; the height may neither fall back nor pass the target
    // on the way.
    for (int i = 0; i < 120; ++i) {
        Run(1);
        EXPECT_GE(CamPos().y, lastY);
        EXPECT_LE(CamPos().y, target) << "no overshoot";
        lastY = CamPos().y;
    }
    EXPECT_NEAR(lastY, target, 1e-3);
}

TEST_F(CameraTest, TheViewNeverLeavesTheLevelsBounds) {
    MakeCamera({0, 0}, LevelBounds({-50, -10}, {50, 30}));
    MakePlayer({0, 0});
    Run(2);
    struct Case {
        const char* name;
        Vec2 step;
        float expected;  // on the axis of the step
    };
    // The jumps add up: 200 right and then 400 left leaves the player at x -200, beyond the other
    // limit. Only the axis of the jump is compared. Upward the centre stops at 30 - 5 = 25, so the
    // view's top edge meets the limit.
    const Case cases[] = {
        {"far right", {200, 0}, 50 - kHalfWidth},
        {"far left", {-400, 0}, -50 + kHalfWidth},
        {"far up", {0, 200}, 30 - kHalfHeight},
        {"far down", {0, -400}, -10 + kHalfHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jump(c.step);
        Run(1);
        const Vec3 p = CamPos();
        EXPECT_FLOAT_EQ(c.step.x != 0 ? p.x : p.y, c.expected);
        EXPECT_EQ(p.z, -10);
    }
}

TEST_F(CameraTest, WithoutBoundsItLogsAnErrorAndStaysWhereItWasPlaced) {
    MakeCamera({3, 4}, nullptr);
    MakePlayer({0, 0});
    Run(2);
    // Two frames have run but there is one error: it is logged once, not in each frame.
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_FALSE(cam->isFollowing);
    Drive({0.5f, 0.2f}, {1, 0});
    Run(30);
    EXPECT_EQ(CamPos(), (Vec3{3, 4, -10}));

    cam->isFollowing = true;  // as a checkpoint respawn does: the limits are (0, 0)
    Run(1);
    // Both limits are at the origin, so they cross as in a level that is too small; the lower-left
    // one wins and the view's corner sits at (0, 0).
    EXPECT_FLOAT_EQ(CamPos().x, kHalfWidth);
    EXPECT_FLOAT_EQ(CamPos().y, kHalfHeight);
}

TEST_F(CameraTest, WhileNotFollowingNothingMovesAndOnResumingTheAreaCatchesUp) {
    Scene();
    cam->isFollowing = false;
    Jump({10, 0});
    Run(1);
    EXPECT_EQ(CamPos(), (Vec3{0, 3.5f, -10}));
    // The area is frozen along with the camera, though the player's right edge is now at 10.5.
    EXPECT_FLOAT_EQ(cam->focusArea.right, 1.5f);
    cam->isFollowing = true;
    Run(1);
    EXPECT_FLOAT_EQ(cam->focusArea.right, box->bounds().max.x);
    // The whole missed distance is made up in one frame: 10.5 - 1.5 = 9, and the camera goes with
    // it.
    EXPECT_FLOAT_EQ(cam->focusArea.velocity.x, 9);
    EXPECT_FLOAT_EQ(CamPos().x, 9);
}

TEST_F(CameraTest, FollowsThePlayersMoveOfTheSameFrame) {
    // The real player, holding D on the ground, created after the camera: its move in LateUpdate
    // comes later in scene order than the camera's own.
    MakeCamera({0, 3.5f}, LevelBounds({-100, -10}, {100, 90}));
    GameObject* ground = engine->CreateObject("Ground");
    ground->layer = *Layers::Index("Ground");
    ground->transform().SetPosition(Vec3{0, -0.5f, 0});
    ground->AddComponent<BoxCollider2D>()->size = {400, 1};
    GameObject* o = engine->CreateObject("Player");
    o->layer = *Layers::Index("Player");
    o->transform().SetPosition(Vec3{0, 0.5f, 0});
    box = o->AddComponent<BoxCollider2D>();
    o->AddComponent<Controller2D>()->collisionMask = Layers::Mask({"Ground"});
    player = o->AddComponent<Player>();
    Run(3);

    InputFrame right;
    right.Press(Action::Right);
    int pushed = 0;
    for (int i = 0; i < 90; ++i) {
        const float before = box->bounds().max.x;
        engine->Frame(right);
        // Counts only frames in which the player moved right and reached the area's edge; the
        // small margin allows for rounding. A camera that used the place from before the move
        // would lag by one step, and the next check would fail.
        if (box->bounds().max.x > cam->focusArea.right - 1e-4f && box->bounds().max.x > before) {
            ++pushed;
            ASSERT_FLOAT_EQ(cam->focusArea.right, box->bounds().max.x) << "frame " << i;
            ASSERT_FLOAT_EQ(CamPos().x, cam->focusArea.centre.x + cam->currentLookAheadX);
        }
    }
    // Without this the loop could pass without having checked a single frame.
    EXPECT_GT(pushed, 30) << "the player walked the area along";
}

TEST_F(CameraTest, AResetZoneMovesTheLowerLeftLimitOnceForThePlayerOnly) {
    Scene();
    GameObject* zone = engine->CreateObject("Reset zone");
    zone->transform().SetPosition(Vec3{20, 1, 0});
    auto* zb = zone->AddComponent<BoxCollider2D>();
    // The zone covers x from 19.5 to 20.5 and y from -1 to 3, so a player walking with feet at 0
    // cannot miss it.
    zb->size = {1, 4};
    zb->isTrigger = true;
    zone->AddComponent<ResetBoundCamera>();
    GameObject* crate = engine->CreateObject("Crate");
    crate->AddComponent<BoxCollider2D>();
    crate->transform().SetPosition(Vec3{30, 0.5f, 0});
    Run(1);

    for (int i = 0; i < 30; ++i) {  // a crate slides through: nothing happens
        // Thirty steps of half a unit take the crate from x 30 to 15, right through the zone at
        // 20.
        crate->transform().SetPosition(crate->transform().position() + Vec3{-0.5f, 0, 0});
        Run(1);
    }
    EXPECT_TRUE(zone->activeSelf());
    EXPECT_EQ(cam->_min, (Vec2{-100, -10}));

    Drive({0.25f, 0}, {1, 0});
    Run(100);  // the player walks through to x = 25
    EXPECT_FALSE(zone->activeSelf());
    // The new limit is the zone's own position, not its left edge at 19.5. The upper-right limit
    // is left alone.
    EXPECT_EQ(cam->_min, (Vec2{20, 1}));
    EXPECT_EQ(cam->_max, (Vec2{100, 90}));

    Drive({-0.25f, 0}, {-1, 0});
    Run(100);  // back to x = 0
    EXPECT_FLOAT_EQ(CamPos().x, 20 + kHalfWidth) << "it cannot scroll back past the zone";

    // The old limit is put back by hand; if the zone could still fire, the next walk through would
    // change it again.
    cam->_min = {-100, -10};
    Drive({0.25f, 0}, {1, 0});
    Run(100);
    EXPECT_EQ(cam->_min, (Vec2{-100, -10})) << "the zone is gone";
}

}  // namespace
}  // namespace kelp::testing
