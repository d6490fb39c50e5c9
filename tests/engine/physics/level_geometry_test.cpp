// Level geometry at the sizes a big map makes: ground of many colliders on one object, and
// loops of many points, built, queried, stepped and taken down whole (also before any step).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/physics/physics_test_support.h"

namespace kelp::test {
namespace {

struct ExitCount : Component {
    std::shared_ptr<int> enters = std::make_shared<int>(0);
    std::shared_ptr<int> exits = std::make_shared<int>(0);
    void OnTriggerEnter(Collider&) override { ++*enters; }
    void OnTriggerExit(Collider&) override { ++*exits; }
};

class LevelGeometryTest : public PhysicsFixture {
  protected:
    /// One object holding `n` unit squares side by side from x = 0, y = 0 to 1, each its own
    /// loop (as a map of separate tiles gives).
    GameObject* Islands(int n) {
        GameObject* o = Object("Islands", {0, 0});
        for (int i = 0; i < n; ++i) AddSquare(o, static_cast<float>(2 * i));
        return o;
    }
    static void AddSquare(GameObject* o, float x) {
        auto* e = o->AddComponent<EdgeCollider2D>();
        e->points = {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}};
        e->loop = true;
    }
    /// A loop of `n` points round a circle of radius `r` at `center`.
    GameObject* Round(const std::string& name, Vec2 center, float r, int n) {
        std::vector<Vec2> pts;
        for (int i = 0; i < n; ++i) {
            double a = 2 * 3.14159265358979323846 * i / n;
            pts.push_back({center.x + r * static_cast<float>(std::cos(a)),
                           center.y + r * static_cast<float>(std::sin(a))});
        }
        return Edges(name, std::move(pts), true);
    }
    Collider* Hit(Vec2 from, Vec2 dir, float len = 100) {
        return world.Raycast(from, dir, len).collider;
    }
};

TEST_F(LevelGeometryTest, GroundOfManyCollidersIsHitWhereItIsAndLeavesWholeWithItsExits) {
    const int n = 150;  // many more than an object usually has
    GameObject* zone = Box("Zone", {150, 0.5f}, {400, 4});
    zone->GetComponent<BoxCollider2D>()->isTrigger = true;
    auto* count = zone->AddComponent<ExitCount>();
    GameObject* ground = Islands(n);
    world.queriesHitTriggers = false;

    // Each square is solid, the gaps between them are not.
    EXPECT_TRUE(Hit({100.5f, 5}, {0, -1}));
    EXPECT_EQ(world.OverlapPointAll({100.5f, 0.5f}).size(), 1u);
    EXPECT_EQ(world.OverlapPointAll({101.5f, 0.5f}).size(), 0u);
    engine.Frame();
    EXPECT_EQ(*count->enters, n);

    // Moved, then given one more: the new one starts where the object is now.
    ground->transform().localPosition = {0, 10, 0};
    ground->AddComponent<BoxCollider2D>();  // a unit box round the object's origin
    EXPECT_NEAR(world.Raycast({-0.25f, 20}, {0, -1}).point.y, 10.5f, 1e-4);
    EXPECT_NEAR(world.Raycast({0.75f, 20}, {0, -1}).point.y, 11, 1e-4);
    engine.Frame();
    EXPECT_EQ(*count->exits, n) << "the moved squares left the zone";

    ground->transform().localPosition = {0, 0, 0};
    engine.Frame();
    EXPECT_EQ(*count->enters, 2 * n + 1);

    engine.Destroy(ground);
    engine.Frame();
    EXPECT_EQ(*count->exits, 2 * n + 1) << "every square's pair ends with its exit";
    EXPECT_FALSE(Hit({100.5f, 5}, {0, -1}));
    EXPECT_EQ(world.OverlapPointAll({100.5f, 0.5f}).size(), 0u);
    engine.Frame();
    EXPECT_EQ(*count->enters, 2 * n + 1);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(LevelGeometryTest, ALoopOfManyPointsWorksBesideABigTriggerAndGoesBeforeAnyStep) {
    // A trigger over the whole level (as a map's bounds) made first, then big ground.
    GameObject* bounds = Box("Bounds", {0, 0}, {400, 400});
    bounds->GetComponent<BoxCollider2D>()->isTrigger = true;
    auto* count = bounds->AddComponent<ExitCount>();
    GameObject* big = Round("Big", {0, 0}, 50, 20000);
    Box("Floor", {150, 0}, {10, 1});
    GameObject* crate = Box("Crate", {150, 1.0f}, {1, 1});
    crate->AddComponent<Rigidbody2D>();

    world.queriesHitTriggers = false;
    RaycastHit h = world.Raycast({0, 80}, {0, -1});
    EXPECT_EQ(h.collider, big->GetComponent<EdgeCollider2D>());
    EXPECT_NEAR(h.distance, 30, 1e-2);
    EXPECT_EQ(world.Raycast({0, 0}, {0, -1}).distance, 0) << "inside the loop is solid";
    EXPECT_EQ(world.OverlapPointAll({0, 0}).size(), 1u);
    world.queriesHitTriggers = true;
    EXPECT_EQ(world.OverlapPointAll({120, 120}).size(), 1u) << "the bounds are still there";

    // Switched off before the world ever stepped; what was made with it works on.
    big->SetActive(false);
    world.queriesHitTriggers = false;
    EXPECT_FALSE(world.Raycast({0, 80}, {0, -1}));
    EXPECT_EQ(world.OverlapPointAll({0, 0}).size(), 0u);
    world.queriesHitTriggers = true;
    for (int i = 0; i < 60; ++i) engine.Frame();
    EXPECT_NEAR(crate->transform().localPosition.y, 1.0f, 0.05f) << "the crate rests on the floor";
    EXPECT_EQ(*count->enters, 2) << "the floor and the crate";

    // Back on, and stepped: the bounds hear it.
    big->SetActive(true);
    engine.Frame();
    EXPECT_EQ(*count->enters, 3);
    engine.Destroy(big);
    engine.Frame();
    EXPECT_EQ(*count->exits, 1);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(LevelGeometryTest, ALongOpenOutlineStopsRaysFromBothSidesAndGoesWhole) {
    // A zigzag of 10000 points: one two-sided edge (one fixture) a segment.
    std::vector<Vec2> pts;
    for (int i = 0; i < 10000; ++i) pts.push_back({0.1f * i, i % 2 == 0 ? 0.0f : 0.05f});
    GameObject* line = Edges("Line", std::move(pts), false);
    EXPECT_NEAR(world.Raycast({500.02f, 5}, {0, -1}).distance, 5 - 0.05f * 0.2f, 1e-3);
    EXPECT_TRUE(world.Raycast({500.02f, -5}, {0, 1}));
    line->SetActive(false);
    EXPECT_FALSE(world.Raycast({500.02f, 5}, {0, -1}));
    line->SetActive(true);
    engine.Frame();
    EXPECT_TRUE(world.Raycast({500.02f, -5}, {0, 1}));
    engine.Destroy(line);
    engine.Frame();
    EXPECT_FALSE(world.Raycast({500.02f, -5}, {0, 1}));
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(LevelGeometryTest, ManyObjectsUnderOneBigTriggerAllEnterAndLeave) {
    // A map's bounds over thousands of pickups: every pair found, queried and ended once.
    const int n = 3000;
    GameObject* bounds = Box("Bounds", {0, 0}, {4000, 4000});
    bounds->GetComponent<BoxCollider2D>()->isTrigger = true;
    auto* count = bounds->AddComponent<ExitCount>();
    std::vector<GameObject*> coins;
    for (int i = 0; i < n; ++i) {
        GameObject* c =
            Circle("Coin", {static_cast<float>(i % 1000), static_cast<float>(i / 1000)}, 0.3f);
        c->GetComponent<CircleCollider2D>()->isTrigger = true;
        coins.push_back(c);
    }
    engine.Frame();
    EXPECT_EQ(*count->enters, n);
    EXPECT_EQ(world.OverlapCircleAll({500, 1}, 3000).size(), static_cast<std::size_t>(n + 1));
    EXPECT_EQ(world.OverlapPointAll({10, 1}).size(), 2u);  // a coin and the bounds
    for (int i = 0; i < n; i += 2) engine.Destroy(coins[i]);
    engine.Frame();
    EXPECT_EQ(*count->exits, n / 2);
    EXPECT_EQ(world.OverlapPointAll({10, 1}).size(), 1u);
    std::shared_ptr<int> exits = count->exits;  // outlives the bounds' components
    engine.Destroy(bounds);                     // the rest end from the other side
    engine.Frame();
    EXPECT_EQ(*exits, n);
    for (int i = 1; i < n; i += 2) engine.Destroy(coins[i]);
    engine.Frame();
    EXPECT_EQ(world.OverlapCircleAll({500, 1}, 3000).size(), 0u);
}

}  // namespace
}  // namespace kelp::test
