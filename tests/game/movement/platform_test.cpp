// Moving platforms carrying and pushing movers, and the waypoint paths.
#include <cmath>

#include "game/movement/ease.h"
#include "tests/game/movement/movement_test_support.h"

namespace kelp::test {
namespace {

constexpr float kTol = 1e-4f;

// Time runs at 60 frames a second, so a speed of 3 is 0.05 units a frame. A platform joins in the
// first frame and takes its first step in the second, so tests that compare positions run one
// frame before noting them.
class PlatformTest : public MovementFixture {
  protected:
    /// A 3 x 0.5 platform centred at `center`, walking `waypoints` at `speed`.
    PlatformController* Platform(Vec2 center, std::vector<Vec3> waypoints, float speed,
                                 Vec2 size = {3, 0.5f}) {
        GameObject* o = engine.CreateObject("Platform");
        o->transform().localPosition = {center.x, center.y, 0};
        // This is a layer index, while passengerMask below is a bit mask: objects on layer kPlayer
        // are what the platform looks for.
        o->layer = kPlatform;
        o->AddComponent<BoxCollider2D>()->size = size;
        auto* p = o->AddComponent<PlatformController>();
        p->passengerMask = 1u << kPlayer;
        p->localWaypoints = std::move(waypoints);
        p->speed = speed;
        return p;
    }
    // Reads the collider, not the transform, as that is the edge other movers touch. The object
    // must have a BoxCollider2D, since the result is used unchecked.
    static float Top(const Component* c) {
        return c->GetComponent<BoxCollider2D>()->bounds().max.y;
    }
    static float Bottom(const Component* c) {
        return c->GetComponent<BoxCollider2D>()->bounds().min.y;
    }
    static float Right(const Component* c) {
        return c->GetComponent<BoxCollider2D>()->bounds().max.x;
    }
    static float Left(const Component* c) {
        return c->GetComponent<BoxCollider2D>()->bounds().min.x;
    }
};

TEST_F(PlatformTest, GoingUpTheRiderMovesFirstByTheFullDisplacement) {
    PlatformController* p = Platform({0, 0}, {{0, 0}, {1, 10}}, 3);  // 0.05 a frame along (1, 10)
    // The default box is 0.5 high around 0, so its top is at 0.25. A character's position is at
    // its feet, which puts the rider right on it.
    Controller2D* rider = Character("Rider", {0, 0.25f});
    engine.Frame();  // join
    Vec3 riderBefore = Pos(rider), platformBefore = Pos(p);
    engine.Frame();  // start and the first step
    Vec3 step = Pos(p) - platformBefore;
    // With no real step, the comparisons below would hold for zeros.
    ASSERT_GT(step.y, 0);
    ASSERT_EQ(p->passengerMovement.size(), 1u);
    const PassengerMovement& m = p->passengerMovement[0];
    EXPECT_EQ(m.transform, &rider->transform());
    // A rising platform would run into a rider still in its way, so the rider goes first.
    EXPECT_TRUE(m.moveBeforePlatform);
    EXPECT_TRUE(m.standingOnPlatform);
    EXPECT_NEAR(m.velocity.x, step.x, 1e-6f);
    EXPECT_NEAR(m.velocity.y, step.y, 1e-6f);
    EXPECT_NEAR(Pos(rider).x - riderBefore.x, step.x, 1e-6f);
    EXPECT_NEAR(Pos(rider).y - riderBefore.y, step.y, 1e-6f);
    EXPECT_TRUE(rider->collisions.below);
    EXPECT_NEAR(Feet(rider).y, Top(p), kTol);
}

TEST_F(PlatformTest, GoingDownTheRiderMovesAfterwardsAndStaysOnIt) {
    PlatformController* p = Platform({0, 0}, {{0, 0}, {0, -10}}, 3);
    Controller2D* rider = Character("Rider", {0, 0.25f});
    engine.Frame();
    // Twenty frames cover 1 of the 10 units, so no step is cut short by a waypoint.
    for (int i = 0; i < 20; ++i) {
        Vec3 riderBefore = Pos(rider), platformBefore = Pos(p);
        engine.Frame();
        float step = Pos(p).y - platformBefore.y;
        ASSERT_NEAR(step, -0.05f, 1e-5f);
        ASSERT_EQ(p->passengerMovement.size(), 1u);
        // Going down, the space under the rider is free only once the platform has left it, hence
        // the opposite order to going up.
        EXPECT_FALSE(p->passengerMovement[0].moveBeforePlatform);
        EXPECT_TRUE(p->passengerMovement[0].standingOnPlatform);
        EXPECT_NEAR(Pos(rider).y - riderBefore.y, step, 1e-5f);
        EXPECT_TRUE(rider->collisions.below);
        EXPECT_NEAR(Feet(rider).y, Top(p), kTol);
    }
}

TEST_F(PlatformTest, MovingSidewaysItPushesWhoIsInTheWayAndCarriesWhoIsOnTop) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    // The platform spans heights 0.1 to 0.9: it clears the floor, meets the character standing at
    // 0 from the side and has the rider's feet on its top.
    PlatformController* p = Platform({0, 0.5f}, {{0, 0}, {10, 0}}, 6, {3, 0.8f});  // 0.1 a frame
    Controller2D* pushed = Character("Pushed", {2.02f, 0});  // 0.02 beyond the platform's face
    Controller2D* rider = Character("Rider", {0, 0.9f});
    engine.Frame();
    Vec3 pushedBefore = Pos(pushed), riderBefore = Pos(rider);
    engine.Frame();
    ASSERT_EQ(p->passengerMovement.size(), 2u);
    const PassengerMovement& push = p->passengerMovement[0];
    EXPECT_EQ(push.transform, &pushed->transform());
    EXPECT_TRUE(push.moveBeforePlatform);
    EXPECT_FALSE(push.standingOnPlatform);
    EXPECT_NEAR(push.velocity.x, 0.1f - 0.02f, 1e-5f);  // what is left after closing the gap
    EXPECT_NEAR(push.velocity.y, -0.015f, 1e-6f);
    const PassengerMovement& ride = p->passengerMovement[1];
    EXPECT_EQ(ride.transform, &rider->transform());
    EXPECT_FALSE(ride.moveBeforePlatform);
    EXPECT_TRUE(ride.standingOnPlatform);
    EXPECT_NEAR(ride.velocity.x, 0.1f, 1e-5f);

    EXPECT_NEAR(Pos(pushed).x - pushedBefore.x, 0.08f, 1e-5f);
    EXPECT_NEAR(Pos(pushed).y, pushedBefore.y, 1e-6f);  // the push down met the floor
    EXPECT_NEAR(Left(pushed), Right(p), kTol);
    EXPECT_NEAR(Pos(rider).x - riderBefore.x, 0.1f, 1e-5f);
    EXPECT_TRUE(rider->collisions.below);
}

TEST_F(PlatformTest, DescendingItPushesDownWhoIsUnderneath) {
    PlatformController* p = Platform({0, 0}, {{0, 0}, {0, -10}}, 6);    // 0.1 a frame
    // The body is 1 high, so its head is at -0.27 and the platform's bottom at -0.25. A step of
    // 0.1 closes the gap of 0.02 and pushes for the remaining 0.08.
    Controller2D* under = Character("Under", {0, -0.25f - 0.02f - 1});  // head 0.02 below
    engine.Frame();
    Vec3 before = Pos(under);
    engine.Frame();
    ASSERT_EQ(p->passengerMovement.size(), 1u);
    EXPECT_TRUE(p->passengerMovement[0].moveBeforePlatform);
    EXPECT_FALSE(p->passengerMovement[0].standingOnPlatform);
    EXPECT_NEAR(p->passengerMovement[0].velocity.x, 0, 1e-6f);
    EXPECT_NEAR(Pos(under).y - before.y, -0.08f, 1e-5f);
    EXPECT_FALSE(under->collisions.below);
    EXPECT_NEAR(Top(under), Bottom(p), kTol);
}

TEST_F(PlatformTest, ARiderMovingItselfStaysOnAPlatformGoingBackAndForth) {
    // One way is sqrt(13) = 3.61 units, about 108 frames without easing, plus 12 of waiting. The
    // 300 frames below thus take in a way up, a way down and both turns.
    PlatformController* p = Platform({0, 0}, {{0, 0}, {2, 3}}, 2);
    p->waitTime = 0.2f;
    p->easeAmount = 1;
    Controller2D* rider = Character("Rider", {0, 0.25f});
    auto* d = rider->GetComponent<MoveDriver>();
    d->velocity = Vec3{0, -0.02f, 0};  // gravity, as the player applies it
    d->repeat = true;
    engine.Frame();
    for (int i = 0; i < 300; ++i) {
        engine.Frame();
        ASSERT_TRUE(rider->collisions.below) << "frame " << i;
        // The slack equals the 0.02 the rider moves down by itself in a frame. It has no sideways
        // move of its own, so x is held closer.
        ASSERT_NEAR(Feet(rider).y, Top(p), 0.02f) << "frame " << i;
        ASSERT_NEAR(Pos(rider).x, Pos(p).x, 1e-3f) << "frame " << i;
    }
}

TEST_F(PlatformTest, APassengerWithoutAMoverIsLoggedOnceAndLeftAlone) {
    PlatformController* p = Platform({0, 0}, {{0, 0}, {0, 10}}, 3);
    GameObject* crate = engine.CreateObject("Crate");
    crate->layer = kPlayer;
    // A box one unit high at 0.75 has its bottom at 0.25, on the platform's top, so the crate
    // counts as a passenger.
    crate->transform().localPosition = {0, 0.75f, 0};
    crate->AddComponent<BoxCollider2D>();
    engine.Frame();
    // Ten steps of 0.05 raise the platform by 0.5, hence the bound of 0.4 below. The crate is in
    // its way throughout, so one error shows that the message is not repeated.
    for (int i = 0; i < 10; ++i) engine.Frame();
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_EQ(crate->transform().position().y, 0.75f);
    EXPECT_GT(Pos(p).y, 0.4f);
}

// --- paths -----------------------------------------------------------------------------------

/// Where an object paused along its path, and for how many frames.
struct Rest {
    Vec3 at;
    int frames;
};

class PathTest : public MovementFixture {
  protected:
    SimplePathedMoving* Walker(std::vector<Vec3> waypoints, bool cyclic) {
        GameObject* o = engine.CreateObject("Walker");
        auto* w = o->AddComponent<SimplePathedMoving>();
        w->localWaypoints = std::move(waypoints);
        w->speed = 3;  // a unit in 20 frames
        w->waitTime = 0.25f;
        w->cyclic = cyclic;
        return w;
    }
    // Groups the frames without movement into rests, in the order they happen. Run the joining
    // frame before calling this, or the stillness before the start would count as a rest.
    std::vector<Rest> Rests(SimplePathedMoving* w, int frames) {
        std::vector<Rest> out;
        Vec3 last = Pos(w);
        for (int i = 0; i < frames; ++i) {
            engine.Frame();
            Vec3 now = Pos(w);
            if (now == last) {
                // A still frame extends the last entry only at the same place and while its count
                // is not negative; otherwise it opens a new one.
                if (out.empty() || !(out.back().at == now) || out.back().frames < 0)
                    out.push_back({now, 0});
                out.back().frames++;
            } else if (!out.empty()) {
                out.back().frames = -out.back().frames;  // closed
            }
            last = now;
        }
        for (Rest& r : out) r.frames = std::abs(r.frames);
        return out;
    }
    static void ExpectRests(const std::vector<Rest>& rests, const std::vector<Vec3>& where) {
        // More rests than expected are accepted, as the run may reach into another lap; fewer
        // would make the loop index past the end. A failure leaves this helper, not the calling
        // test.
        ASSERT_GE(rests.size(), where.size());
        for (std::size_t i = 0; i < where.size(); ++i) {
            SCOPED_TRACE("rest " + std::to_string(i));
            EXPECT_NEAR(rests[i].at.x, where[i].x, kTol);
            EXPECT_NEAR(rests[i].at.y, where[i].y, kTol);
            EXPECT_NEAR(rests[i].frames, 15, 1);  // 0.25 s
        }
    }
};

const Vec3 A{0, 0}, B{1, 0}, C{1, 1};

TEST_F(PathTest, ANonCyclicPathRunsBackAndForthPausingAtEveryWaypoint) {
    SimplePathedMoving* w = Walker({A, B, C}, false);
    engine.Frame();
    // A leg of one unit and its pause take 20 + 15 frames, so the six rests end near frame 210,
    // within the 250.
    ExpectRests(Rests(w, 250), {B, C, B, A, B, C});
}

TEST_F(PathTest, ACyclicPathLoopsBackToTheFirstWaypoint) {
    SimplePathedMoving* w = Walker({A, B, C}, true);
    engine.Frame();
    // The way from C leads straight to A, sqrt(2) units or about 29 frames. Four short legs and
    // this one, with their pauses, end near frame 184.
    ExpectRests(Rests(w, 250), {B, C, A, B, C});
}

TEST_F(PathTest, WaypointsAreRelativeToTheStartPosition) {
    SimplePathedMoving* w = Walker({A, B}, false);
    // Set before the first frame, so this is the start the waypoints are added to: B becomes {11,
    // 5}.
    w->transform().localPosition = {10, 5, 0};
    engine.Frame();
    ExpectRests(Rests(w, 90), {{11, 5}, {10, 5}});
    EXPECT_EQ(w->globalWaypoints.size(), 2u);
}

TEST_F(PathTest, LinearTravelCoversTheSameDistanceEveryFrame) {
    SimplePathedMoving* w = Walker({A, B}, false);
    engine.Frame();
    engine.Frame();  // starts and takes the first step
    // With the first step these make 16 steps, or 0.8 units, short of the waypoint at 1 where the
    // walker would pause.
    for (int i = 0; i < 15; ++i) {
        Vec3 before = Pos(w);
        engine.Frame();
        EXPECT_NEAR(Pos(w).x - before.x, 0.05f, 1e-5f);
    }
}

TEST_F(PathTest, EasedTravelIsSlowAtBothEnds) {
    SimplePathedMoving* w = Walker({A, B}, false);
    w->easeAmount = 1;
    engine.Frame();
    std::vector<float> steps;
    for (int i = 0; i < 20; ++i) {
        Vec3 before = Pos(w);
        engine.Frame();
        steps.push_back(Pos(w).x - before.x);
    }
    // On the square curve the first twentieth of the time covers about 0.003 of the way and the
    // one after the middle about 0.099.
    EXPECT_LT(steps.front(), steps[10] / 5);
    EXPECT_LT(steps.back(), steps[10] / 5);
    EXPECT_NEAR(Pos(w).x, 1, kTol);  // arrives exactly
}

TEST(EaseTest, ZeroIsLinearOneIsTheSquareCurve) {
    // For x = 0.25 the square curve gives 0.0625 / (0.0625 + 0.5625) = 0.1. It is symmetric: the
    // values for 0.1 and 0.9 add up to 1.
    struct Case {
        float x;
        float linear;
        float square;  // x^2 / (x^2 + (1 - x)^2)
    } cases[] = {
        {0, 0, 0},          {0.1f, 0.1f, 0.01f / 0.82f}, {0.25f, 0.25f, 0.0625f / 0.625f},
        {0.5f, 0.5f, 0.5f}, {0.9f, 0.9f, 0.81f / 0.82f}, {1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(Ease(c.x, 0), c.linear, 1e-6f);
        EXPECT_NEAR(Ease(c.x, 1), c.square, 1e-6f);
    }
}

TEST(EaseTest, StrengthsAtOrBelowMinusOneStayFiniteWithExactEnds) {
    // The large strength is the other extreme: 0.45 or 0.55 to the power of 500 is too small for a
    // float, and a quotient of two such powers would be 0 / 0.
    for (float amount : {-1.0f, -1.5f, -3.0f, 500.0f}) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(Ease(0, amount), 0);
        EXPECT_EQ(Ease(1, amount), 1);
        for (float x = 0.05f; x < 1; x += 0.1f) EXPECT_TRUE(std::isfinite(Ease(x, amount)));
    }
}

TEST_F(PathTest, PathsThatCannotBeWalkedHoldStillWithOneError) {
    struct Case {
        const char* name;
        std::vector<Vec3> waypoints;
    } cases[] = {
        {"no waypoints", {}},
        {"one waypoint", {A}},
        {"two equal waypoints in a row", {A, A, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::ClearCaptured();
        SimplePathedMoving* w = Walker(c.waypoints, false);
        // A start away from the origin shows up a walker that jumps to its first waypoint instead
        // of holding still.
        w->transform().localPosition = {3, 4, 0};
        for (int i = 0; i < 30; ++i) engine.Frame();
        EXPECT_EQ(Pos(w), (Vec3{3, 4, 0}));
        EXPECT_EQ(ErrorCount(), 1);
        engine.Destroy(&w->gameObject());
        engine.Frame();
    }
}

TEST_F(PlatformTest, APlatformOnTwoEqualWaypointsHoldsStill) {
    PlatformController* p = Platform({0, 0}, {{0, 0}, {0, 0}}, 3);
    Controller2D* rider = Character("Rider", {0, 0.25f});
    for (int i = 0; i < 20; ++i) engine.Frame();
    // Dividing by the zero length of this leg would give NaN, which fails this comparison too.
    EXPECT_EQ(Pos(p), (Vec3{0, 0, 0}));
    EXPECT_NEAR(Feet(rider).y, 0.25f, 1e-6f);
    EXPECT_EQ(ErrorCount(), 1);
}

}  // namespace
}  // namespace kelp::test
