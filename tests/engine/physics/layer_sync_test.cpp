// Queries bring moving colliders up to date by layer: a query sees every collider of its mask at
// its object's transform of the moment, however the moves and queries on other layers interleave.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/physics_world_impl.h"
#include "tests/engine/physics/physics_test_support.h"

namespace kelp::test {
namespace {

constexpr float kTol = 1e-4f;
constexpr int kA = 3;
constexpr int kB = 4;
constexpr int kC = 31;
constexpr LayerMask kMaskA = 1u << kA;
constexpr LayerMask kMaskB = 1u << kB;
constexpr LayerMask kMaskC = 1u << kC;

// Any component besides colliders marks an object as one that may move.
struct Walker : Component {};

using Events = std::vector<std::string>;

struct TriggerLog : Component {
    std::shared_ptr<Events> events;
    void OnTriggerEnter(Collider& o) override {
        events->push_back(gameObject().name + " enter " + o.gameObject().name);
    }
    void OnTriggerStay(Collider& o) override {
        events->push_back(gameObject().name + " stay " + o.gameObject().name);
    }
    void OnTriggerExit(Collider& o) override {
        events->push_back(gameObject().name + " exit " + o.gameObject().name);
    }
};

class LayerSyncTest : public PhysicsFixture {
  protected:
    /// A 1 x 1 box that may move, standing on the x axis.
    GameObject* Mover(const std::string& name, float x, int layer) {
        GameObject* o = Box(name, {x, 0}, {1, 1}, layer);
        o->AddComponent<Walker>();
        return o;
    }
    static void MoveX(GameObject* o, float x) { o->transform().localPosition.x = x; }
    /// Distance of a ray from the origin along +x on `mask`, or -1 when it meets nothing.
    float RayX(LayerMask mask) {
        RaycastHit h = world.Raycast({0, 0}, {1, 0}, 50, mask);
        return h ? h.distance : -1;
    }
    std::string RayXName(LayerMask mask) {
        RaycastHit h = world.Raycast({0, 0}, {1, 0}, 50, mask);
        return h ? h.gameObject()->name : "";
    }
    /// Where Box2D holds the body of `o` now.
    b2Vec2 BodyPosition(const GameObject* o) {
        for (b2Body* b = Box2DWorld(world).GetBodyList(); b; b = b->GetNext()) {
            auto* r = reinterpret_cast<BodyRecord*>(b->GetUserData().pointer);
            if (r && r->object == o) return b->GetPosition();
        }
        ADD_FAILURE() << "no body for " << o->name;
        return b2Vec2(0, 0);
    }
};

TEST_F(LayerSyncTest, AColliderMovedJustBeforeARayOnItsLayerIsSeenThere) {
    GameObject* a = Mover("A", 5, kA);
    GameObject* b = Mover("B", 20, kB);
    engine.Frame();  // past their first frame: both are moving colliders like any other
    ASSERT_NEAR(RayX(kMaskA), 4.5f, kTol);
    ASSERT_NEAR(RayX(kMaskB), 19.5f, kTol);

    struct Step {
        float ax, bx;
    } steps[] = {{6, 20}, {9, 18}, {4, 18}, {9, 22}, {9, 22}, {5, 21}};
    float lastB = 20;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "A at " << s.ax << ", B at " << s.bx);
        MoveX(a, s.ax - 1);  // a move that a ray on another layer passes over ...
        EXPECT_NEAR(RayX(kMaskB), lastB - 0.5f, kTol);
        MoveX(a, s.ax);  // ... and the one that counts
        MoveX(b, s.bx);
        lastB = s.bx;
        EXPECT_NEAR(RayX(kMaskB), s.bx - 0.5f, kTol);
        EXPECT_NEAR(RayX(kMaskA), s.ax - 0.5f, kTol);
        EXPECT_NEAR(RayX(kMaskA | kMaskB), std::min(s.ax, s.bx) - 0.5f, kTol);
    }
}

TEST_F(LayerSyncTest, ARayOnAnotherLayerNeitherSeesNorNeedsTheMovedCollider) {
    GameObject* a = Mover("A", 5, kA);
    GameObject* b = Mover("B", 20, kB);
    engine.Frame();
    ASSERT_NEAR(RayX(kMaskA), 4.5f, kTol);

    MoveX(a, 8);
    MoveX(b, 12);
    EXPECT_EQ(RayXName(kMaskB), "B");
    EXPECT_NEAR(RayX(kMaskB), 11.5f, kTol);
    EXPECT_NEAR(BodyPosition(b).x, 12, kTol);
    EXPECT_NEAR(BodyPosition(a).x, 5, kTol);  // left where it was: no query of its layer ran
    EXPECT_NEAR(RayX(kMaskA), 7.5f, kTol);
    EXPECT_NEAR(BodyPosition(a).x, 8, kTol);
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 50, kMaskC));
}

TEST_F(LayerSyncTest, RotationAloneReachesTheShape) {
    GameObject* bar = Object("Bar", {5, 0}, kA);
    bar->AddComponent<BoxCollider2D>()->size = {1, 4};  // 4 high
    bar->AddComponent<Walker>();
    engine.Frame();
    EXPECT_NEAR(world.Raycast({5, 10}, {0, -1}, 20, kMaskA).distance, 8, kTol);
    world.Raycast({5, 10}, {0, -1}, 20, kMaskB);
    bar->transform().localRotation = 90;  // 4 wide, 1 high
    world.Raycast({5, 10}, {0, -1}, 20, kMaskB);
    EXPECT_NEAR(world.Raycast({5, 10}, {0, -1}, 20, kMaskA).distance, 9.5f, kTol);
    EXPECT_NEAR(RayX(kMaskA), 3, kTol);
}

TEST_F(LayerSyncTest, LayerChangesReachTheNextQuery) {
    GameObject* o = Mover("Box", 5, kB);
    engine.Frame();
    ASSERT_NEAR(RayX(kMaskB), 4.5f, kTol);

    o->layer = kA;  // without moving
    EXPECT_NEAR(RayX(kMaskA), 4.5f, kTol);
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 50, kMaskB));

    // Back to B and moved, with queries on other layers between.
    o->layer = kB;
    MoveX(o, 7);
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 50, kMaskC));
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 50, kMaskA));  // it has left A
    EXPECT_NEAR(RayX(kMaskB), 6.5f, kTol);

    // Onto the highest layer, off every layer, and back.
    o->layer = kC;
    EXPECT_NEAR(RayX(kMaskC), 6.5f, kTol);
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 50, kMaskB));
    o->layer = 40;  // no layer: no mask holds it
    MoveX(o, 9);
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 50, kAllLayers));
    o->layer = kA;
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 50, kMaskC));
    EXPECT_NEAR(RayX(kMaskA), 8.5f, kTol);
}

TEST_F(LayerSyncTest, ChildCollidersFollowTheirMovedParent) {
    GameObject* parent = Object("Parent", {0, 0}, kB);
    parent->AddComponent<Walker>();
    GameObject* child = Box("Child", {5, 0}, {1, 1}, kA);
    child->SetParent(parent, false);
    engine.Frame();
    ASSERT_NEAR(RayX(kMaskA), 4.5f, kTol);

    parent->transform().localPosition = {2, 0, 0};  // the child's own fields stay as they were
    world.Raycast({0, 0}, {1, 0}, 50, kMaskB);
    EXPECT_NEAR(RayX(kMaskA), 6.5f, kTol);
    parent->transform().localRotation = 90;  // the child now at (2, 5)
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 50, kMaskA));
    EXPECT_NEAR(world.Raycast({2, 0}, {0, 1}, 50, kMaskA).distance, 4.5f, kTol);
}

TEST_F(LayerSyncTest, ABodyMovedByTheStepAndPutBackByCodeIsSeenWhereCodePutIt) {
    GameObject* o = Mover("Body", 5, kA);
    auto* rb = o->AddComponent<Rigidbody2D>();
    rb->isKinematic = true;
    rb->velocity = {10, 0};  // 0.2 a step
    engine.Frame();
    ASSERT_NEAR(RayX(kMaskA), 4.7f, 1e-3f);
    engine.Frame();
    ASSERT_NEAR(o->transform().localPosition.x, 5.4f, 1e-3f);
    MoveX(o, 5.2f);  // where the last query of its layer found it
    EXPECT_NEAR(RayX(kMaskA), 4.7f, 1e-3f);
    MoveX(o, 5);
    world.Raycast({0, 0}, {1, 0}, 50, kMaskB);
    EXPECT_NEAR(RayX(kMaskA), 4.5f, kTol);
}

TEST_F(LayerSyncTest, OverlapQueriesUseTheirMaskToo) {
    GameObject* a = Mover("A", 5, kA);
    GameObject* b = Mover("B", 5, kB);
    engine.Frame();
    MoveX(a, 10);
    MoveX(b, 10);
    EXPECT_TRUE(world.OverlapPointAll({5, 0}, kMaskB).empty());
    EXPECT_EQ(world.OverlapPointAll({10, 0}, kMaskB).size(), 1u);
    std::vector<Collider*> found = world.OverlapPointAll({10, 0}, kMaskA);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(&found[0]->gameObject(), a);

    MoveX(a, 12);
    found = world.OverlapCircleAll({12, 2}, 1.6f, kMaskA);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(&found[0]->gameObject(), a);
    EXPECT_EQ(world.OverlapCircle({10, 0}, 0.1f, kMaskA), nullptr);

    MoveX(a, 14);
    world.Raycast({0, 0}, {1, 0}, 50, kMaskB);
    EXPECT_TRUE(a->GetComponent<BoxCollider2D>()->OverlapPoint({14, 0}));
    EXPECT_FALSE(a->GetComponent<BoxCollider2D>()->OverlapPoint({12, 0}));

    MoveX(a, 3);
    std::vector<RaycastHit> hits = world.RaycastAll({0, 0}, {1, 0}, 50, kMaskA | kMaskB);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject(), a);
    EXPECT_NEAR(hits[0].distance, 2.5f, kTol);
    EXPECT_EQ(hits[1].gameObject(), b);
    EXPECT_NEAR(hits[1].distance, 9.5f, kTol);
}

TEST_F(LayerSyncTest, CollidersCreatedThisFrameAreSeenAtOnce) {
    engine.Frame();
    GameObject* a = Mover("A", 5, kA);
    world.Raycast({0, 0}, {1, 0}, 50, kMaskB);
    MoveX(a, 6);
    world.Raycast({0, 0}, {1, 0}, 50, kMaskB);
    EXPECT_NEAR(RayX(kMaskA), 5.5f, kTol);
    engine.Frame();  // no longer new
    MoveX(a, 8);
    world.Raycast({0, 0}, {1, 0}, 50, kMaskB);
    EXPECT_NEAR(RayX(kMaskA), 7.5f, kTol);
    engine.Frame();
    MoveX(a, 9);
    EXPECT_NEAR(RayX(kMaskA), 8.5f, kTol);
}

TEST_F(LayerSyncTest, TriggersHearMovesThatNoQueryOfTheirLayersLookedAt) {
    auto events = std::make_shared<Events>();
    GameObject* zone = Box("Zone", {0, 0}, {2, 2}, kC);
    zone->GetComponent<BoxCollider2D>()->isTrigger = true;
    zone->AddComponent<TriggerLog>()->events = events;
    GameObject* visitor = Mover("Visitor", 5, kA);
    visitor->AddComponent<TriggerLog>()->events = events;
    engine.Frame();
    engine.Frame();
    ASSERT_TRUE(events->empty());

    MoveX(visitor, 1.2f);  // 0.3 into the zone
    world.Raycast({0, 0}, {1, 0}, 50, kMaskB);
    engine.Frame();
    EXPECT_EQ(*events, (Events{"Zone enter Visitor", "Visitor enter Zone"}));
    events->clear();
    engine.Frame();
    EXPECT_EQ(*events, (Events{"Zone stay Visitor", "Visitor stay Zone"}));
    events->clear();
    MoveX(visitor, 1.51f);  // 0.01 clear of it
    world.Raycast({0, 0}, {1, 0}, 50, kMaskB);
    engine.Frame();
    EXPECT_EQ(*events, (Events{"Zone exit Visitor", "Visitor exit Zone"}));
    events->clear();
    engine.Frame();
    EXPECT_TRUE(events->empty());
}

}  // namespace
}  // namespace kelp::test
