// Ray and overlap queries: first hit, inside origins, masks, all hits, circles, transforms.
#include <cmath>
#include <functional>

#include "tests/engine/physics/physics_test_support.h"

namespace kelp::test {
namespace {

// Slack for float rounding in computed distances, points and normals. Hits from inside a collider
// are compared exactly instead.
constexpr float kTol = 1e-4f;

using QueryTest = PhysicsFixture;

// One ray and the hit it must give. The direction may have any length other than zero; the
// distance is in world units either way.
struct FaceCase {
    const char* name;
    Vec2 origin, dir;
    float distance;
    Vec2 point, normal;
};

TEST_F(QueryTest, FirstHitReportsDistancePointNormalColliderAndTag) {
    // A 2 x 2 box centred at (5, 0).
    GameObject* box = Box("Wall", {5, 0}, {2, 2});
    box->tag = "Through";
    // The box spans x 4 to 6 and y -1 to 1. From the left, the ray runs from x = 0 to the face at
    // x = 4, so 4. The last case goes from y = -3 to the face at y = -1 and must give 2; if the
    // direction's length of 7 leaked into the result, it would be 2/7.
    const FaceCase cases[] = {
        {"from the left", {0, 0.5f}, {1, 0}, 4, {4, 0.5f}, {-1, 0}},
        {"from the right", {9, -0.5f}, {-1, 0}, 3, {6, -0.5f}, {1, 0}},
        {"from above", {5.5f, 4}, {0, -1}, 3, {5.5f, 1}, {0, 1}},
        {"from below, unnormalised direction", {4.5f, -3}, {0, 7}, 2, {4.5f, -1}, {0, -1}},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit = world.Raycast(c.origin, c.dir, 10, kAllLayers);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit.distance, c.distance, kTol);
        EXPECT_NEAR(hit.point.x, c.point.x, kTol);
        EXPECT_NEAR(hit.point.y, c.point.y, kTol);
        EXPECT_NEAR(hit.normal.x, c.normal.x, kTol);
        EXPECT_NEAR(hit.normal.y, c.normal.y, kTol);
        EXPECT_EQ(hit.gameObject(), box);
        EXPECT_EQ(hit.tag(), "Through");
    }
}

TEST_F(QueryTest, RayStopsShortOfItsLengthAndReportsTheNearestCollider) {
    // Made before the nearer box, so returning the first collider created would fail the test.
    Box("Far", {8, 0}, {1, 1});
    GameObject* near = Box("Near", {4, 0}, {1, 1});
    // Its near face is at x = 4 - 0.5 = 3.5: a ray of 3.49 ends 0.01 short of it and one of 3.51
    // goes 0.01 past.
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 3.49f));
    RaycastHit hit = world.Raycast({0, 0}, {1, 0}, 3.51f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.gameObject(), near);
    EXPECT_EQ(world.Raycast({0, 0}, {1, 0}).gameObject(), near);  // unlimited length
    EXPECT_FALSE(world.Raycast({0, 0}, {0, 0}, 10));              // no direction, no ray
}

TEST_F(QueryTest, OriginInsideAColliderHitsAtDistanceZero) {
    Box("Box", {0, 0}, {2, 2});
    Circle("Circle", {10, 0}, 1);
    GameObject* poly = Object("Poly", {20, 0});
    // At local y = -0.5 the triangle is still 0.75 wide to either side of its middle, so the
    // origin (20, -0.5) lies well within it.
    poly->AddComponent<PolygonCollider2D>()->points = {{-1, -1}, {1, -1}, {0, 1}};
    // A loop 40 wide and 10 high: its edges are far from a point in its middle.
    Edges("Ground", {{30, -5}, {70, -5}, {70, 5}, {30, 5}}, true);
    struct Case {
        const char* name;
        Vec2 origin;
        const char* object;
    } cases[] = {
        {"box", {0.3f, 0.2f}, "Box"},
        {"circle", {10.5f, 0}, "Circle"},
        {"polygon", {20, -0.5f}, "Poly"},
        {"deep inside a loop", {50, 0}, "Ground"},
        {"inside a loop near its outline", {30.01f, 0}, "Ground"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From none of these origins does a ray of 0.1 cross an outline: near the loop's left
        // edge, one direction leads away from the edge at x = 30 and the other runs along it. The
        // hit must therefore come from a test of whether the origin is inside.
        for (Vec2 dir : {Vec2{1, 0}, Vec2{0, -1}}) {
            RaycastHit hit = world.Raycast(c.origin, dir, 0.1f);
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit.distance, 0);
            EXPECT_EQ(hit.gameObject()->name, c.object);
            // Exact on purpose: a hit from inside reports the origin itself, not a computed point.
            EXPECT_EQ(hit.point, c.origin);
        }
        // A ray of length zero still finds the collider it starts in.
        EXPECT_TRUE(world.Raycast(c.origin, {1, 0}, 0));
    }
}

TEST_F(QueryTest, LoopsAreSolidFromOutsideWhicheverWayTheyWind) {
    // Clockwise on purpose.
    Edges("Ground", {{0, 0}, {0, 2}, {4, 2}, {4, 0}}, true);
    // The loop covers x 0 to 4 and y 0 to 2, so from y = 5 the top is 3 away, from y = -5 the
    // bottom is 5 away, and from x = -3 the left side is 3 away.
    EXPECT_NEAR(world.Raycast({2, 5}, {0, -1}, 10).distance, 3, kTol);
    EXPECT_NEAR(world.Raycast({2, -5}, {0, 1}, 10).distance, 5, kTol);
    EXPECT_NEAR(world.Raycast({-3, 1}, {1, 0}, 10).distance, 3, kTol);
    // The normal points out of the loop, towards the ray's origin, even though the points wind
    // clockwise.
    EXPECT_NEAR(world.Raycast({2, 5}, {0, -1}, 10).normal.y, 1, kTol);
}

TEST_F(QueryTest, OpenEdgesStopRaysFromBothSides) {
    // The segment lies on y = x, so at x = 3 both rays must meet it at y = 3. The normal faces the
    // side the ray came from: up for the upper ray, down for the lower one.
    Edges("Slope", {{0, 0}, {4, 4}}, false);
    RaycastHit fromAbove = world.Raycast({3, 10}, {0, -1}, 20);
    RaycastHit fromBelow = world.Raycast({3, -10}, {0, 1}, 20);
    ASSERT_TRUE(fromAbove);
    ASSERT_TRUE(fromBelow);
    EXPECT_NEAR(fromAbove.point.y, 3, kTol);
    EXPECT_NEAR(fromBelow.point.y, 3, kTol);
    EXPECT_GT(fromAbove.normal.y, 0);
    EXPECT_LT(fromBelow.normal.y, 0);
}

TEST_F(QueryTest, MasksSelectLayers) {
    // Ground spans x 2.5 to 3.5 and Enemy 1.5 to 2.5, so with both layers in the mask Enemy is hit
    // first although Ground was created first.
    Box("Ground", {3, 0}, {1, 4}, 8);
    Box("Enemy", {2, 0}, {1, 4}, 10);
    EXPECT_EQ(world.Raycast({0, 0}, {1, 0}, 10, 1u << 8).gameObject()->name, "Ground");
    EXPECT_EQ(world.Raycast({0, 0}, {1, 0}, 10, 1u << 10).gameObject()->name, "Enemy");
    EXPECT_EQ(world.Raycast({0, 0}, {1, 0}, 10, (1u << 8) | (1u << 10)).gameObject()->name,
              "Enemy");
    // Layer 9 holds neither box, so the ray passes through both.
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 10, 1u << 9));
    // Inside a collider on a masked-out layer is not a hit either.
    EXPECT_EQ(world.Raycast({2, 0}, {1, 0}, 10, 1u << 8).distance, 0.5f);
}

TEST_F(QueryTest, AllHitsComeOncePerColliderNearestFirst) {
    // Made in a different order from the one along the ray, so the result has to be sorted by
    // distance.
    Box("C", {9, 0}, {1, 1});
    Box("A", {3, 0}, {1, 1});
    Edges("Zigzag", {{6, -1}, {6.2f, 1}, {6.4f, -1}, {6.6f, 1}}, false);  // crossed three times
    Box("Start", {0, 0}, {1, 1});
    // Spans x 4.5 to 5.5, right on the ray: only the mask keeps it out of the list.
    Box("Masked", {5, 0}, {1, 1}, 3);
    std::vector<RaycastHit> hits = world.RaycastAll({0, 0}, {1, 0}, 20, ~(1u << 3));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].gameObject()->name, "Start");
    EXPECT_EQ(hits[0].distance, 0);
    EXPECT_EQ(hits[1].gameObject()->name, "A");
    EXPECT_NEAR(hits[1].distance, 2.5f, kTol);
    EXPECT_EQ(hits[2].gameObject()->name, "Zigzag");
    // The first segment climbs from (6, -1) to (6.2, 1) and crosses y = 0 halfway, at x = 6.1. The
    // later crossings must not add hits of their own.
    EXPECT_NEAR(hits[2].distance, 6.1f, kTol);  // its nearest crossing
    EXPECT_EQ(hits[3].gameObject()->name, "C");
    EXPECT_TRUE(world.RaycastAll({0, 5}, {1, 0}, 20).empty());
}

TEST_F(QueryTest, CircleOverlapFindsEveryColliderItTouchesAndNoneItMisses) {
    GameObject* a = Box("A", {1.5f, 0}, {1, 1});  // face at x = 1: overlapping
    GameObject* b = Circle("B", {0, -1.9f}, 1);   // 0.1 deep
    Box("Gap", {-1.505f, 0}, {1, 1});             // 0.005 short: a Box2D skin would touch
    // Its lower face is at y = 0.7, inside the circle of radius 1, so only the mask leaves it out.
    Box("OtherLayer", {0, 1.2f}, {1, 1}, 5);
    GameObject* ground = Edges("Ground", {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}, true, 2);
    std::vector<Collider*> found = world.OverlapCircleAll({0, 0}, 1, ~(1u << 5));
    // The order of the results is checked too, so the colliders must be created in the order
    // expected below.
    ASSERT_EQ(found.size(), 3u);  // creation order
    EXPECT_EQ(&found[0]->gameObject(), a);
    EXPECT_EQ(&found[1]->gameObject(), b);
    EXPECT_EQ(&found[2]->gameObject(), ground);  // the circle lies wholly inside the loop
    EXPECT_EQ(&world.OverlapCircle({0, 0}, 1, 1u << 5)->gameObject(), engine.Find("OtherLayer"));
    // This circle also lies inside the Ground loop, but that is on layer 2 and the mask holds only
    // layer 0.
    EXPECT_EQ(world.OverlapCircle({0, 10}, 1, 1u << 0), nullptr);
}

TEST_F(QueryTest, CollidersFollowTheirObjects) {
    GameObject* wall = Box("Wall", {5, 0}, {1, 1});
    engine.Frame();
    engine.Frame();  // the wall is level geometry by now
    wall->transform().localPosition = {7, 0, 0};
    engine.Frame();
    EXPECT_NEAR(world.Raycast({0, 0}, {1, 0}, 20).distance, 6.5f, kTol);

    // Rotation and scale reach the shape too.
    wall->transform().localRotation = 90;
    // Scale applies before rotation, so the 1 x 1 box becomes 1 wide and 4 high, centred at (7,
    // 0). Its top is at y = 2, which is 8 below the ray's start at y = 10, and its left side is at
    // x = 6.5.
    wall->transform().localScale = {4, 1, 1};  // 4 wide before turning: 4 high after
    world.SyncTransforms();
    EXPECT_NEAR(world.Raycast({7, 10}, {0, -1}, 20).distance, 8, kTol);
    Bounds b = wall->GetComponent<BoxCollider2D>()->bounds();
    EXPECT_NEAR(b.min.x, 6.5f, kTol);
    EXPECT_NEAR(b.max.y, 2, kTol);
}

// One object moves itself in Update; another probes in LateUpdate, as movers do.
struct Shifter : Component {
    void Update() override { transform().localPosition.x += 1; }
};
struct Prober : Component {
    float probed = -1;
    // Runs after the Update calls of the same frame, so the ray must already see where Shifter put
    // its object.
    void LateUpdate() override {
        probed = PhysicsWorld::Of(engine()).Raycast({0, 0}, {1, 0}, 50).distance;
    }
};

TEST_F(QueryTest, QueriesSeeObjectsMovedEarlierInTheSameFrame) {
    GameObject* mover = Box("Mover", {5, 0}, {1, 1});
    mover->AddComponent<Shifter>();
    auto* probe = Object("Probe", {0, -10})->AddComponent<Prober>();
    // The box goes from x = 5 to 8 and its near face to 7.5. A probe that saw the previous frame's
    // position would read 6.5.
    for (int i = 0; i < 4; ++i) engine.Frame();
    // Objects join at the end of their first frame: three updates have run.
    EXPECT_NEAR(probe->probed, 5 + 3 - 0.5f, kTol);
}

TEST_F(QueryTest, SwitchedOffCollidersAreNotHit) {
    GameObject* wall = Box("Wall", {3, 0}, {1, 1});
    auto* box = wall->GetComponent<BoxCollider2D>();
    // Switching off the component and switching off its whole object are separate paths. Each must
    // remove the shape from queries and bring it back, and the collider's own OverlapPoint must
    // agree.
    box->SetEnabled(false);
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 10));
    EXPECT_FALSE(box->OverlapPoint({3, 0}));
    box->SetEnabled(true);
    EXPECT_TRUE(world.Raycast({0, 0}, {1, 0}, 10));
    EXPECT_TRUE(box->OverlapPoint({3, 0}));
    wall->SetActive(false);
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 10));
    wall->SetActive(true);
    EXPECT_TRUE(world.Raycast({0, 0}, {1, 0}, 10));
}

TEST_F(QueryTest, TriggersAreHitUnlessQueriesSkipThem) {
    Box("Coin", {3, 0}, {1, 1})->GetComponent<BoxCollider2D>()->isTrigger = true;
    EXPECT_TRUE(world.Raycast({0, 0}, {1, 0}, 10));
    // Read at query time: the coin already exists and has been hit once, yet the next ray and
    // overlap skip it.
    world.queriesHitTriggers = false;
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 10));
    EXPECT_TRUE(world.OverlapCircleAll({3, 0}, 1).empty());
}

TEST_F(QueryTest, ConcavePolygonsKeepTheirNotch) {
    // A U shape: the notch between x = 1 and x = 2 is open down to y = 1.
    GameObject* u = Object("U", {0, 0});
    u->AddComponent<PolygonCollider2D>()->points = {{0, 0}, {3, 0}, {3, 3}, {2, 3},
                                                    {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    // The ray falls 4, from y = 5 to the notch floor at y = 1. A convex hull would close the notch
    // and stop it at y = 3, after 2, which is the right answer only over the arm at x = 0.5.
    EXPECT_NEAR(world.Raycast({1.5f, 5}, {0, -1}, 10).distance, 4, kTol);
    EXPECT_NEAR(world.Raycast({0.5f, 5}, {0, -1}, 10).distance, 2, kTol);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(QueryTest, ShapesThatCannotBeBuiltAreLoggedAndLeftOut) {
    struct Case {
        const char* name;
        // Adds the collider and gives it the field values that no shape can be built from.
        std::function<void(GameObject*)> add;
    } cases[] = {
        {"box of no width",
         [](GameObject* o) {
             o->AddComponent<BoxCollider2D>()->size = {0, 1};
         }},
        {"circle of no radius",
         [](GameObject* o) { o->AddComponent<CircleCollider2D>()->radius = 0; }},
        {"polygon of two points",
         [](GameObject* o) {
             o->AddComponent<PolygonCollider2D>()->points = {{0, 0}, {1, 0}};
         }},
        {"collinear polygon",
         [](GameObject* o) {
             o->AddComponent<PolygonCollider2D>()->points = {{0, 0}, {1, 0}, {2, 0}};
         }},
        {"loop of repeated points",
         [](GameObject* o) {
             auto* e = o->AddComponent<EdgeCollider2D>();
             // The third point is 0.001 from the others, less than Box2D's linear slop of 0.005,
             // so no three distinct corners remain.
             e->points = {{0, 0}, {0, 0}, {0.001f, 0}};
             e->loop = true;
         }},
        {"edge of one point",
         [](GameObject* o) {
             o->AddComponent<EdgeCollider2D>()->points = {{0, 0}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts its errors from zero.
        log::ClearCaptured();
        GameObject* o = Object(c.name, {0, 0});
        c.add(o);  // the field is set after the component joined: the next sync builds it
        world.SyncTransforms();
        EXPECT_EQ(ErrorCount(), 1);
        // The ray runs from x = -5 to 5 straight through the object's origin, so a leftover or
        // default shape there would be hit.
        EXPECT_FALSE(world.Raycast({-5, 0}, {1, 0}, 10));
        engine.Frame();
        EXPECT_EQ(ErrorCount(), 1);  // once per change, not once per step
        // Removed before the next case, which puts its own object at the same place.
        engine.Destroy(o);
        engine.Frame();
    }
}

}  // namespace
}  // namespace kelp::test
