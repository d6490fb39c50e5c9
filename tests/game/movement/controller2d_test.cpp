// The ray-cast mover: walls, slopes, ceilings, one-way platforms and its switches.
#include <cmath>
#include <string>

#include "tests/game/movement/movement_test_support.h"

namespace kelp::test {
namespace {

// Drives a Controller2D through small scenes in a live engine and compares its position and
// collision flags with numbers worked out by hand. A test builds its geometry and character first,
// then calls Settle so that they can join and start. After that MoveOnce queues one displacement
// in the character's MoveDriver and runs a frame, in which LateUpdate passes it to Move; with
// `repeat` set, the driver applies the same displacement on every frame. The flags in `collisions`
// describe the latest move, so they are read right after the frame. Many expected values rest on
// the skin width of 0.015 by which rays start inside the box.
constexpr float kTol = 1e-4f;
// Sine and cosine are equal at 45 degrees, so this one factor gives both the x and the y share of
// a move along the slope.
constexpr float kCos45 = 0.70710678f;

using MoverTest = MovementFixture;

// --- walls -----------------------------------------------------------------------------------

struct WallCase {
    const char* name;
    // Also used as a sign: it mirrors the wall's position, so one formula places it on either
    // side.
    int wallSide;  // +1 right of the character, -1 left
    float gap;     // between the character's box and the wall
    float vx;      // displacement asked for
    int faceDir;   // facing before the move
    float moved;   // expected displacement
    bool touches;  // left or right reported
};

// At rest the ray is 0.075 long and starts 0.015 inside the box, so it reaches 0.06 beyond it: a
// gap of 0.0599 is found, one of 0.065 is not. A wall that is found pulls the mover flush even if
// it asked for less, so asking for 0.01 with a gap of 0.05 moves it 0.05.
TEST_F(MoverTest, WallsBesideAndAhead) {
    const WallCase cases[] = {
        {"at rest, wall 0.03 ahead: moved flush", +1, 0.03f, 0, +1, 0.03f, true},
        {"at rest, wall just inside the 0.075 ray", +1, 0.0599f, 0, +1, 0.0599f, true},
        {"at rest facing left", -1, 0.05f, 0, -1, -0.05f, true},
        {"at rest, wall just out of reach", +1, 0.065f, 0, +1, 0, false},
        {"at rest facing away from the wall", -1, 0.03f, 0, +1, 0, false},
        {"creeping below a skin width still finds the wall", +1, 0.05f, 0.01f, +1, 0.05f, true},
        {"creeping away from it", +1, 0.03f, -0.01f, +1, -0.01f, false},
        {"walking into it stops at it", +1, 0.3f, 1, +1, 0.3f, true},
        {"walking left into it", -1, 0.3f, -1, -1, -0.3f, true},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* floor = Solid("Floor", {0, -0.5f}, {40, 1});
        // The box is 1 wide, so its side is 0.5 from the centre. With a gap of 0.03 on the left
        // the face is at -0.53 and the wall's centre at -1.03.
        float face = c.wallSide * (0.5f + c.gap);  // the wall's face towards the character
        GameObject* wall = Solid("Wall", {face + c.wallSide * 0.5f, 2}, {1, 4});
        Controller2D* mover = Character("Mover", {0, 0});
        Settle();
        // Set after Settle and just before the move, because a displacement of zero has no sign
        // and the facing alone decides which side is probed. With a nonzero vx the sign of the
        // move counts instead, as the case that creeps away shows.
        mover->collisions.faceDir = c.faceDir;
        float x0 = Pos(mover).x;
        MoveOnce(mover, {c.vx, 0, 0});
        EXPECT_NEAR(Pos(mover).x - x0, c.moved, kTol);
        EXPECT_EQ(mover->collisions.right, c.touches && c.wallSide == +1);
        EXPECT_EQ(mover->collisions.left, c.touches && c.wallSide == -1);
        EXPECT_FALSE(mover->collisions.climbingSlope);
        // Each case builds at the same spot, so the old floor, wall and mover have to be gone
        // before the next one starts, or its rays could hit them.
        for (GameObject* o : {floor, wall, &mover->gameObject()}) engine.Destroy(o);
        engine.Frame();
    }
}

// --- slopes ----------------------------------------------------------------------------------

TEST_F(MoverTest, ClimbsA45DegreeSlopeAtTheSameSpeed) {
    Line("Ground", {{-20, 0}, {0, 0}, {20, 20}});
    Controller2D* mover = Character("Mover", {-3, 0});
    Settle();
    auto* d = mover->GetComponent<MoveDriver>();
    // The slight downward part stands in for gravity. On the slope it must not slow the climb: the
    // expected y step is +0.0707, not something reduced by 0.02.
    d->velocity = Vec3{0.1f, -0.02f, 0};
    d->repeat = true;
    // The leading corner starts at x = -2.5 and needs about 25 frames to reach the foot of the
    // slope at 0, which leaves some 35 frames of climbing before anything is measured.
    for (int i = 0; i < 60; ++i) engine.Frame();  // well onto the slope
    for (int i = 0; i < 5; ++i) {
        Vec3 before = Pos(mover);
        engine.Frame();
        Vec3 step = Pos(mover) - before;
        // The horizontal displacement is taken as the distance along the slope: 0.1 becomes 0.0707
        // across and 0.0707 up, whose length is again 0.1.
        EXPECT_NEAR(step.x, 0.1f * kCos45, kTol);
        EXPECT_NEAR(step.y, 0.1f * kCos45, kTol);
        EXPECT_TRUE(mover->collisions.climbingSlope);
        EXPECT_TRUE(mover->collisions.below);
        // The slope is met by the sideways rays too, but ground that can be climbed must not be
        // reported as a wall.
        EXPECT_FALSE(mover->collisions.right);
        EXPECT_EQ(mover->collisions.slopeAngle, 45);
        // The leading bottom corner rides the surface y = x (the rays start a skin inside the
        // box, so the corner itself sits up to a skin into the slope).
        Bounds b = mover->GetComponent<BoxCollider2D>()->bounds();
        EXPECT_NEAR(b.min.y - b.max.x, -Controller2D::skinWidth, 1e-3f);
    }
}

TEST_F(MoverTest, DescendsA45DegreeSlopeWithoutLeavingIt) {
    Line("Ground", {{-20, 20}, {0, 0}, {20, 0}});
    // The left corner is at (-10.5, 10.501) and the surface below it at 10.5, so the mover starts
    // 0.001 above the slope. Moving right goes downhill, with the left corner trailing.
    Controller2D* mover = Character("Mover", {-10, 10.501f});  // bottom-left corner on y = -x
    Settle();
    auto* d = mover->GetComponent<MoveDriver>();
    d->velocity = Vec3{0.1f, -0.02f, 0};
    d->repeat = true;
    // Fifty steps of 0.0707 cover about 3.5 units, so the trailing corner ends near x = -7, still
    // well before the slope flattens at 0.
    for (int i = 0; i < 50; ++i) {
        Vec3 before = Pos(mover);
        engine.Frame();
        EXPECT_NEAR(Pos(mover).x - before.x, 0.1f * kCos45, kTol);
        EXPECT_TRUE(mover->collisions.descendingSlope);
        EXPECT_TRUE(mover->collisions.below);
        EXPECT_EQ(mover->collisions.slopeAngle, 45);
        Bounds b = mover->GetComponent<BoxCollider2D>()->bounds();
        float heightAboveSurface = b.min.y + b.min.x;  // the trailing corner over y = -x
        // Checked on every frame, so a mover that hops off the slope and lands again fails even if
        // its average speed is right.
        EXPECT_NEAR(heightAboveSurface, -Controller2D::skinWidth, 1e-3f);
    }
}

struct LimitCase {
    const char* name;
    // Kept as double until the end point is computed. At 80 degrees an extra 0.0001 shifts the end
    // point's x by about 9e-6, which is still distinct after rounding to float.
    double degrees;
    bool climbed;
};

TEST_F(MoverTest, TheClimbLimitIsInclusive) {
    const LimitCase cases[] = {
        {"exactly 80 degrees is climbed", 80.0, true},
        {"80.0001 degrees is a wall", 80.0001, false},
        {"79 degrees is climbed", 79.0, true},
        {"85 degrees is a wall", 85.0, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        double r = c.degrees * 3.14159265358979323846 / 180.0;
        GameObject* ground = Line(
            "Ground", {{-20, 0},
                       {0, 0},
                       {static_cast<float>(5 * std::cos(r)), static_cast<float>(5 * std::sin(r))}});
        // The leading side starts at x = -0.1, so steps of 0.05 reach the slope within a few
        // moves, well inside the loop's limit of ten.
        Controller2D* mover = Character("Mover", {-0.6f, 0});
        Settle();
        bool climbing = false, blocked = false;
        // Stops at the first contact, so the flags and the angle read below belong to the move
        // that met the slope.
        for (int i = 0; i < 10 && !climbing && !blocked; ++i) {
            MoveOnce(mover, {0.05f, -0.01f, 0});
            climbing = mover->collisions.climbingSlope;
            blocked = mover->collisions.right;
        }
        EXPECT_EQ(climbing, c.climbed);
        // Checking both flags also catches a mover that never reaches the slope: with neither flag
        // set, one of the two expectations fails whichever result the case wants.
        EXPECT_EQ(blocked, !c.climbed);
        if (c.climbed) {
            EXPECT_FLOAT_EQ(mover->collisions.slopeAngle, static_cast<float>(c.degrees));
        }
        engine.Destroy(ground);
        engine.Destroy(&mover->gameObject());
        engine.Frame();
    }
}

/// A character standing on the 45-degree slope y = x, as after climbing a while.
class OnSlopeTest : public MovementFixture {
  protected:
    // Uses the same ground and run-up as the climbing test, then empties the driver so that the
    // character stands still until a test calls MoveOnce.
    OnSlopeTest() {
        Line("Ground", {{-20, 0}, {0, 0}, {20, 20}});
        mover = Character("Mover", {-3, 0});
        Settle();
        auto* d = mover->GetComponent<MoveDriver>();
        d->velocity = Vec3{0.1f, -0.02f, 0};
        d->repeat = true;
        for (int i = 0; i < 60; ++i) engine.Frame();
        d->velocity.reset();
        d->repeat = false;
    }
    Controller2D* mover;
};

TEST_F(OnSlopeTest, AJumpKeepsItsVerticalSpeed) {
    Vec3 before = Pos(mover);
    MoveOnce(mover, {0.1f, 0.5f, 0});
    EXPECT_NEAR(Pos(mover).y - before.y, 0.5f, kTol);
    EXPECT_FALSE(mover->collisions.climbingSlope);
    // A smaller rise than the slope gives is replaced by the climb.
    before = Pos(mover);
    MoveOnce(mover, {0, -1, 0});  // back down onto the slope
    // Read again because the drop back to the slope changed the height, and only the next move's
    // rise is to be measured.
    before = Pos(mover);
    MoveOnce(mover, {0.1f, 0.05f, 0});
    EXPECT_TRUE(mover->collisions.climbingSlope);
    EXPECT_NEAR(Pos(mover).y - before.y, 0.1f * kCos45, kTol);
}

TEST_F(OnSlopeTest, ACeilingShortensTheClimbAlongTheSlope) {
    Bounds b = mover->GetComponent<BoxCollider2D>()->bounds();
    // The box is 1 high, so its centre lies 0.5 above its lower face, and that face is 0.03 above
    // the head. An unhindered climb would rise 0.0707 and hit it.
    Solid("Ceiling", {b.center().x, b.max.y + 0.03f + 0.5f}, {6, 1});  // 0.03 above the head
    Vec3 before = Pos(mover);
    MoveOnce(mover, {0.1f, -0.02f, 0});
    Vec3 step = Pos(mover) - before;
    EXPECT_TRUE(mover->collisions.above);
    EXPECT_TRUE(mover->collisions.climbingSlope);
    EXPECT_NEAR(step.y, 0.03f, kTol);
    // Cutting only the rise would push the character into the slope, so the horizontal part
    // shrinks with it: 0.03 / tan 45 = 0.03.
    EXPECT_NEAR(step.x, 0.03f, kTol);  // tan 45 = 1: as far along as up
}

TEST_F(MoverTest, TheDescentProbeOfAStillMoverStartsAtTheBottomLeft) {
    // sign(0) = +1: with no horizontal speed the probe is the bottom-left ray. Here only that
    // corner is within a skin width of a slope falling to the right.
    Line("Ground", {{-20, 20}, {0, 0}, {20, 0}});
    // The left ray starts a skin inside the box, at (-10.485, 10.495), and meets the slope at
    // 10.485, a distance of 0.01 and so within 0.015. The right corner hangs almost 1 above the
    // slope, so a probe from there would find nothing.
    Controller2D* mover = Character("Mover", {-10, 10.48f});  // that corner 0.02 into the slope
    mover->HandlePhysic = false;  // keep the vertical pass out of the flags
    Settle();
    Vec3 before = Pos(mover);
    MoveOnce(mover, {0, -0.01f, 0});
    EXPECT_TRUE(mover->collisions.descendingSlope);
    EXPECT_TRUE(mover->collisions.below);
    // With no horizontal speed there is no distance to travel down the slope, so the descent sets
    // its flags but adds nothing to the displacement asked for.
    EXPECT_NEAR(Pos(mover).y - before.y, -0.01f, 1e-6f);
    EXPECT_EQ(Pos(mover).x, before.x);
}

TEST_F(MoverTest, WithoutPhysicsItPassesThroughWallsAndFloors) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    // The wall's face is at x = 0.6, only 0.1 from the box, so the move of 1 below would be
    // stopped if walls counted.
    Solid("Wall", {1.1f, 2}, {1, 4});
    Controller2D* mover = Character("Mover", {0, 0});
    mover->HandlePhysic = false;
    Settle();
    Vec3 before = Pos(mover);
    MoveOnce(mover, {1, 0, 0});
    EXPECT_NEAR(Pos(mover).x - before.x, 1, kTol);
    EXPECT_FALSE(mover->collisions.right);
    EXPECT_TRUE(mover->collisions.isGrounedAhead);  // the probe still runs
    MoveOnce(mover, {0, -2, 0});
    // The first move had no vertical part, so `before` still holds the right starting height. The
    // feet end at -2, under the floor's lower face at -1.
    EXPECT_NEAR(Pos(mover).y - before.y, -2, kTol);
    EXPECT_FALSE(mover->collisions.below);
    MoveOnce(mover, {0, 0, 0});  // under the floor now: no ground ahead
    EXPECT_FALSE(mover->collisions.isGrounedAhead);
}

// The box reaches 0.5 to each side, so at x = -0.6 the right corner is at -0.1, over the ledge,
// and at -0.45 it is at 0.05, past the end. Facing left from -0.45 probes the corner at -0.95,
// which is over ground again.
TEST_F(MoverTest, GroundAheadIsProbedUnderTheLeadingCorner) {
    Solid("Ledge", {-5, -0.5f}, {10, 1});  // ends at x = 0
    struct Case {
        const char* name;
        float x;
        int faceDir;
        bool ahead;
    } cases[] = {
        {"facing the ledge, its corner over ground", -0.6f, +1, true},
        {"facing the ledge, its corner past it", -0.45f, +1, false},
        {"facing back, its corner over ground", -0.45f, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller2D* mover = Character("Mover", {c.x, 0});
        Settle();
        mover->collisions.faceDir = c.faceDir;
        MoveOnce(mover, {0, 0, 0});
        EXPECT_EQ(mover->collisions.isGrounedAhead, c.ahead);
        engine.Destroy(&mover->gameObject());
        engine.Frame();
    }
}

TEST_F(MoverTest, StandingOnAPlatformForcesGroundContact) {
    // There is no ground in this scene and both moves go upwards, so the flag can come only from
    // the standing-on-platform argument.
    Controller2D* mover = Character("Mover", {0, 10});
    Settle();
    MoveOnce(mover, {0.1f, 0.1f, 0});
    EXPECT_FALSE(mover->collisions.below);
    MoveOnce(mover, {0.1f, 0.1f, 0}, {}, true);
    EXPECT_TRUE(mover->collisions.below);
    mover->Move({0, 0, 0}, true);  // the two-argument form, as platforms call it
    EXPECT_TRUE(mover->collisions.below);
}

// --- resting on flat ground ------------------------------------------------------------------

enum class Flat { Box, Outline, Polygon, OneWayEdge };

// Heights are compared exactly, not within a tolerance, so a change of a single rounding step
// between frames fails. The grounds reach their top through different collider types and offsets,
// and the shapes place the pivot differently.
TEST_F(MoverTest, EveryMoverRestingOnFlatGroundStandsAtTheGroundsOwnHeight) {
    // The ray's distance is rounded differently from frame to frame; a mover at rest must
    // still have one height, and two movers on one ground the same one.
    struct Ground {
        const char* name;
        Flat kind;
        float top;
    } grounds[] = {
        {"a box", Flat::Box, 0},
        {"a box higher up", Flat::Box, 3.7f},
        {"a merged outline", Flat::Outline, -9},
        {"a polygon", Flat::Polygon, 5.25f},
        {"a one-way edge", Flat::OneWayEdge, 2},
    };
    struct Shape {
        const char* name;
        Vec2 size, offset;
        // Half the box's height minus its offset in y: 1.3 / 2 - 0.65 = 0 for the player's box and
        // 1 / 2 - 0 = 0.5 for the centred one.
        float pivotAboveFeet;
    } shapes[] = {
        {"the player's box, pivot at its feet", {0.7f, 1.3f}, {0, 0.65f}, 0},
        {"a crab's box, pivot at its feet", {0.8f, 0.6f}, {0, 0.3f}, 0},
        {"a box centred on its pivot", {1, 1}, {0, 0}, 0.5f},
    };
    for (const Ground& g : grounds) {
        for (const Shape& sh : shapes) {
            for (float vx : {0.0f, 0.03f}) {
                SCOPED_TRACE(std::string(sh.name) + " on " + g.name +
                             (vx != 0 ? ", walking" : ", still"));
                GameObject* ground = engine.CreateObject("Ground");
                ground->layer = kGround;
                Collider* groundCollider = nullptr;
                switch (g.kind) {
                    case Flat::Box: {
                        ground->transform().localPosition = {0, g.top - 1, 0};
                        auto* box = ground->AddComponent<BoxCollider2D>();
                        box->size = {40, 2};
                        groundCollider = box;
                        break;
                    }
                    case Flat::Outline: {
                        auto* e = ground->AddComponent<EdgeCollider2D>();
                        e->points = {{-20, g.top - 3}, {20, g.top - 3}, {20, g.top}, {-20, g.top}};
                        e->loop = true;
                        groundCollider = e;
                        break;
                    }
                    case Flat::Polygon: {
                        // The polygon's upper edge is at 1.25 in its own space, so moving the
                        // object down by that amount puts the edge at g.top: 4 + 1.25 = 5.25.
                        ground->transform().localPosition = {0.5f, g.top - 1.25f, 0};
                        auto* poly = ground->AddComponent<PolygonCollider2D>();
                        poly->points = {{-20, -1}, {20, -1}, {20, 1.25f}, {-20, 1.25f}};
                        groundCollider = poly;
                        break;
                    }
                    case Flat::OneWayEdge: {
                        ground->tag = "Through";
                        auto* e = ground->AddComponent<EdgeCollider2D>();
                        e->points = {{-20, g.top}, {20, g.top}};
                        groundCollider = e;
                        break;
                    }
                }
                // Position plus size may round to a value slightly off g.top, so the exact
                // comparison below uses the height the collider itself reports.
                const float top = groundCollider->bounds().max.y;
                ASSERT_NEAR(top, g.top, 1e-6f);

                GameObject* o = engine.CreateObject("Mover");
                o->layer = kPlayer;
                o->transform().localPosition = {0, g.top + 1 + sh.pivotAboveFeet, 0};
                auto* box = o->AddComponent<BoxCollider2D>();
                box->size = sh.size;
                box->offset = sh.offset;
                auto* mover = o->AddComponent<Controller2D>();
                mover->collisionMask = kSolid;
                auto* d = o->AddComponent<MoveDriver>();
                d->mover = mover;
                Settle();
                d->velocity = Vec3{vx, -0.1f, 0};  // falls, lands, then rests pressed down
                d->repeat = true;
                // The feet start 1 above the ground and fall 0.1 per frame, so they land after
                // about ten frames; the others let the mover come to rest.
                for (int i = 0; i < 15; ++i) engine.Frame();
                ASSERT_TRUE(mover->collisions.below);
                for (int i = 0; i < 120; ++i) {
                    engine.Frame();
                    // The driver still asks for 0.1 downwards on each of these frames, so every
                    // one of them lands anew and must give the identical float.
                    ASSERT_EQ(Pos(mover).y, top + sh.pivotAboveFeet) << "frame " << i;
                    ASSERT_TRUE(mover->collisions.below);
                }
                engine.Destroy(ground);
                engine.Destroy(o);
                engine.Frame();
            }
        }
    }
}

// The gap of 0.01 is smaller than the skin width, so being near the ground must not be enough to
// snap to it; the move itself has to cover the gap.
TEST_F(MoverTest, OnlyAMoveThatReachesFlatGroundIsPutOnIt) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    Controller2D* mover = Character("Mover", {0, 0.01f});
    Settle();
    // Short of the ground: it moves by what it asked.
    MoveOnce(mover, {0, -0.004f, 0});
    EXPECT_NEAR(Feet(mover).y, 0.006f, 1e-6f);
    EXPECT_FALSE(mover->collisions.below);
    // A move that reaches it stops on it exactly.
    MoveOnce(mover, {0, -0.1f, 0});
    EXPECT_EQ(Pos(mover).y, 0.5f);
    // A move that starts inside the ground is pushed out as before, not put on top.
    mover->transform().SetPosition({0, 0.4f, 0});
    MoveOnce(mover, {0, -0.1f, 0});
    // The feet were at -0.1, inside the floor. The move ends one skin width higher, at 0.415, and
    // not at the resting height of 0.5.
    EXPECT_NEAR(Pos(mover).y, 0.4f + Controller2D::skinWidth, 1e-6f);
}

// --- one-way platforms -----------------------------------------------------------------------

/// A one-way platform from y = 1.9 to 2.1.
class OneWayTest : public MovementFixture {
  protected:
    OneWayTest() { Solid("OneWay", {0, 2}, {6, 0.2f}, "Through"); }
};

// The head goes from 1.5 to 4.5 and the feet from 0.5 to 3.5, so the whole box crosses the
// platform during the ten moves.
TEST_F(OneWayTest, RisingThroughIsNeverBlocked) {
    Controller2D* mover = Character("Mover", {0, 0.5f});
    Settle();
    for (int i = 0; i < 10; ++i) {
        MoveOnce(mover, {0, 0.3f, 0});
        EXPECT_FALSE(mover->collisions.above);
    }
    EXPECT_NEAR(Feet(mover).y, 3.5f, kTol);
}

TEST_F(OneWayTest, LandingIsBlockedAndOnlyAFullDownInputDrops) {
    Controller2D* mover = Character("Mover", {0, 2.55f});
    Settle();
    // Unhindered, six moves would take the feet to 1.95. They reach 2.15 after four, and the fifth
    // is cut short at the top, 2.1.
    for (int i = 0; i < 6; ++i) MoveOnce(mover, {0, -0.1f, 0});
    EXPECT_NEAR(Feet(mover).y, 2.1f, kTol);
    EXPECT_TRUE(mover->collisions.below);

    // A half-pressed down input must not count as a request to drop, so the platform still holds.
    MoveOnce(mover, {0, -0.1f, 0}, {0, -0.5f});
    EXPECT_NEAR(Feet(mover).y, 2.1f, kTol);
    EXPECT_TRUE(mover->collisions.below);
    EXPECT_FALSE(mover->collisions.fallingThroughPlatform);

    MoveOnce(mover, {0, -0.1f, 0}, {0, -1});
    EXPECT_NEAR(Feet(mover).y, 2.0f, kTol);
    EXPECT_FALSE(mover->collisions.below);
    EXPECT_TRUE(mover->collisions.fallingThroughPlatform);
}

TEST_F(OneWayTest, ADropIgnoresEveryOneWayPlatformForHalfASecondOfGameTime) {
    Solid("OneWay2", {0, 1}, {6, 0.2f}, "Through");   // top 1.1: met 10 frames into the drop
    Solid("OneWay3", {0, -2}, {6, 0.2f}, "Through");  // top -1.9: met after 40 frames
    Controller2D* mover = Character("Mover", {0, 2.1f});
    Settle();
    // This move starts the drop and takes the feet to 2.0; the frames counted below follow it. The
    // input is cleared afterwards, so only the timer keeps the platforms ignored.
    MoveOnce(mover, {0, -0.1f, 0}, {0, -1});
    ASSERT_TRUE(mover->collisions.fallingThroughPlatform);
    auto* d = mover->GetComponent<MoveDriver>();
    d->velocity = Vec3{0, -0.1f, 0};
    d->input = {0, 0};
    d->repeat = true;
    for (int frame = 1; frame <= 29; ++frame) {
        engine.Frame();
        EXPECT_TRUE(mover->collisions.fallingThroughPlatform) << "frame " << frame;
        EXPECT_FALSE(mover->collisions.below) << "frame " << frame;
    }
    engine.Frame();  // 30 frames of 1/60 s
    EXPECT_FALSE(mover->collisions.fallingThroughPlatform);
    // The feet are at -1.0 after frame 30 and reach -1.9 at frame 39. Without the platform they
    // would be at -2.5 by frame 45, so the check shows that one-way platforms hold again.
    for (int frame = 31; frame <= 45; ++frame) engine.Frame();
    EXPECT_NEAR(Feet(mover).y, -1.9f, kTol);
    EXPECT_TRUE(mover->collisions.below);
}

TEST_F(OneWayTest, TheDropTimerStopsWhileTheGameIsPaused) {
    Controller2D* mover = Character("Mover", {0, 2.1f});
    Settle();
    MoveOnce(mover, {0, -0.1f, 0}, {0, -1});
    engine.time().timeScale = 0;
    // Twice as many frames as the timer needs at normal speed, so a timer that ran on real time or
    // counted frames would already have ended.
    for (int i = 0; i < 60; ++i) engine.Frame();
    EXPECT_TRUE(mover->collisions.fallingThroughPlatform);
    engine.time().timeScale = 1;
    for (int i = 0; i < 30; ++i) engine.Frame();
    EXPECT_FALSE(mover->collisions.fallingThroughPlatform);
}

// Unlike solid ground, which pushes out a mover that starts inside it, a one-way platform lets it
// go on: from 2.0 to 1.95 by the full displacement.
TEST_F(OneWayTest, ARayStartingInsideThePlatformIgnoresIt) {
    Controller2D* mover = Character("Mover", {0, 2.0f});  // feet inside the platform
    Settle();
    MoveOnce(mover, {0, -0.05f, 0});
    EXPECT_NEAR(Feet(mover).y, 1.95f, kTol);
    EXPECT_FALSE(mover->collisions.below);
}

TEST_F(MoverTest, ACopyOfAMoverCastsFromItsOwnBox) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    Solid("Wall", {8, 2}, {1, 4});  // face at x = 7.5
    Controller2D* original = Character("Original", {0, 0});
    Settle();
    GameObject* copy = engine.Spawn(original->gameObject(), {5, 0.5f, 0});
    auto* c = copy->GetComponent<Controller2D>();
    // MoveOnce works through the driver on the copy, so that driver has to call the copy's own
    // mover for the copy to move.
    copy->GetComponent<MoveDriver>()->mover = c;
    engine.Frame();
    MoveOnce(c, {3, 0, 0});
    EXPECT_TRUE(c->collisions.right);
    // The copy's right side is at 5.5 and the wall at 7.5, so it may travel 2 of the 3 asked for.
    // Rays cast from the original's box at 0 would miss the wall, and the copy would end at 8.
    EXPECT_NEAR(Pos(c).x, 7, kTol);
    EXPECT_NEAR(Pos(original).x, 0, kTol);
}

// --- bad set-ups -----------------------------------------------------------------------------

TEST_F(MoverTest, AMoverWithoutABoxColliderLogsOnceAndStaysPut) {
    GameObject* o = engine.CreateObject("Boxless");
    auto* c = o->AddComponent<Controller2D>();
    o->AddComponent<MoveDriver>()->mover = c;
    Settle();
    EXPECT_EQ(ErrorCount(), 1);
    // The moves check both that a missing box prevents any displacement and that the error from
    // start-up is not logged again on each call.
    for (int i = 0; i < 10; ++i) MoveOnce(c, {1, 1, 0});
    EXPECT_EQ(Pos(c), (Vec3{0, 0, 0}));
    EXPECT_EQ(ErrorCount(), 1);
}

TEST_F(MoverTest, RayCountsBelowTwoAreRaisedToTwoWithOneError) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    Controller2D* mover = Character("Mover", {0, 0.5f});
    mover->horizontalRayCount = 1;
    mover->verticalRayCount = 0;
    Settle();
    EXPECT_EQ(mover->horizontalRayCount, 2);
    EXPECT_EQ(mover->verticalRayCount, 2);
    // Two rays leave one gap, which spans the side less a skin width at each end: 1 - 2 * 0.015 =
    // 0.97.
    EXPECT_NEAR(mover->horizontalRaySpacing, 0.97f, kTol);
    EXPECT_NEAR(mover->verticalRaySpacing, 0.97f, kTol);
    EXPECT_EQ(ErrorCount(), 1);
    // Ten moves would take the feet from 0.5 to -0.5, so ending at 0 shows that the corrected ray
    // counts still find the floor.
    for (int i = 0; i < 10; ++i) MoveOnce(mover, {0, -0.1f, 0});
    EXPECT_NEAR(Feet(mover).y, 0, kTol);
    EXPECT_EQ(ErrorCount(), 1);
}

}  // namespace
}  // namespace kelp::test
