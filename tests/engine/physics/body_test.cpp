// Rigid bodies driving their objects, and the spring joint.
#include <cmath>

#include "tests/engine/physics/physics_test_support.h"

namespace kelp::test {
namespace {

using BodyTest = PhysicsFixture;

// Gives an object a body. Everything is set before the next frame, so the first physics step
// already uses these values. Tests that want gravity out of the way pass a scale of 0.
Rigidbody2D* AddBody(GameObject* o, float gravityScale = 1, bool kinematic = false) {
    auto* rb = o->AddComponent<Rigidbody2D>();
    rb->gravityScale = gravityScale;
    rb->isKinematic = kinematic;
    return rb;
}

// Reads the transform, not the body, so checks made through it also show that the body writes its
// motion back to the object.
float Y(GameObject* o) {
    return o->transform().position().y;
}
float X(GameObject* o) {
    return o->transform().position().x;
}

TEST_F(BodyTest, GravityMovesDynamicBodiesOnlyAndTheyDriveTheirTransform) {
    struct Case {
        const char* name;
        float gravityScale;
        bool kinematic;
        float expectedDrop;  // after 50 steps of 0.02 s
    } cases[] = {
        // Semi-implicit Euler: 9.81 * 0.02^2 * (50 * 51 / 2).
        {"dynamic", 1, false, 9.81f * 0.0004f * 1275},
        {"half gravity", 0.5f, false, 0.5f * 9.81f * 0.0004f * 1275},
        {"no gravity", 0, false, 0},
        {"kinematic", 1, true, 0},
    };
    // The cases run one at a time at the same spot, so each box has to be gone before the next is
    // made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* o = Box(c.name, {0, 100}, {1, 1});
        Rigidbody2D* rb = AddBody(o, c.gravityScale, c.kinematic);
        // Each frame makes one step of 0.02 s, so this is one second. The stepped sum gives a drop
        // of about 5.003 where the continuous formula gives 4.905, and the tolerance of 0.01 is
        // tight enough to tell them apart.
        for (int i = 0; i < 50; ++i) engine.Frame();
        EXPECT_NEAR(100 - Y(o), c.expectedDrop, 0.01f);
        EXPECT_NEAR(rb->velocity.y, c.kinematic ? 0 : -9.81f * c.gravityScale, 0.01f);
        // The collider came along.
        EXPECT_NEAR(world.Raycast({-5, Y(o)}, {1, 0}, 10).distance, 4.5f, 1e-3f);
        // The extra frame lets the removal take effect before the next case starts.
        engine.Destroy(o);
        engine.Frame();
    }
}

TEST_F(BodyTest, VelocityForcesAndImpulsesFollowMass) {
    GameObject* o = Object("Puck", {0, 0});
    o->AddComponent<CircleCollider2D>()->radius = 0.5f;
    Rigidbody2D* rb = AddBody(o, 0);
    rb->mass = 2;
    rb->velocity = {3, 0};
    // One second at 3 units a second, with no gravity and nothing in the way.
    for (int i = 0; i < 50; ++i) engine.Frame();
    EXPECT_NEAR(X(o), 3, 1e-3f);

    // 10 / 2 * 0.02 adds 0.1 to the speed.
    rb->AddForce({0, 10});  // 10 N on 2 kg for one step of 0.02 s
    engine.Frame();
    EXPECT_NEAR(rb->velocity.y, 0.1f, 1e-4f);
    engine.Frame();
    EXPECT_NEAR(rb->velocity.y, 0.1f, 1e-4f);  // the force lasted one step

    // An impulse changes the speed at once, whatever the length of the step: -4 / 2 = -2, which
    // takes x from 3 to 1.
    rb->AddForce({-4, 0}, ForceMode2D::Impulse);  // 4 N s on 2 kg
    engine.Frame();
    EXPECT_NEAR(rb->velocity.x, 1, 1e-4f);
}

TEST_F(BodyTest, ABodyLandsOnStaticGroundAndRests) {
    Box("Ground", {0, -0.5f}, {20, 1});
    GameObject* crate = Box("Crate", {0, 3}, {1, 1});
    Rigidbody2D* rb = AddBody(crate);
    // Three seconds, while the fall of 2.5 units takes about 0.7, so the rest is time to settle.
    // The ground's top is at 0, which leaves the crate's centre at 0.5.
    for (int i = 0; i < 150; ++i) engine.Frame();
    EXPECT_NEAR(Y(crate), 0.5f, 0.02f);
    EXPECT_NEAR(rb->velocity.y, 0, 0.05f);
}

TEST_F(BodyTest, KinematicBodiesPushDynamicOnesAndAreNotPushed) {
    GameObject* pusher = Box("Pusher", {-2, 0.5f}, {1, 1});
    // A kinematic body still moves by its own velocity: -2 + 2 * 1.5 = 1, whether or not the crate
    // is in its way.
    Rigidbody2D* p = AddBody(pusher, 0, true);
    p->velocity = {2, 0};
    GameObject* crate = Box("Crate", {0, 0.5f}, {1, 1});
    AddBody(crate, 0);
    for (int i = 0; i < 75; ++i) engine.Frame();  // 1.5 s: contact after 0.5 s
    EXPECT_NEAR(X(pusher), 1, 1e-3f);
    // With the pusher at 1 the two boxes touch when the crate is at 2. The limit of 1.9 allows for
    // a slight overlap.
    EXPECT_GT(X(crate), 1.9f);
}

TEST_F(BodyTest, SettingTheTransformTeleportsABody) {
    GameObject* o = Box("Ball", {0, 0}, {1, 1});
    Rigidbody2D* rb = AddBody(o, 0);
    rb->velocity = {1, 0};
    for (int i = 0; i < 10; ++i) engine.Frame();
    // Writing the transform moves the body too and leaves its speed alone, so the next step adds 1
    // * 0.02 to the new place and gives 50.02.
    o->transform().localPosition = {50, 7, 0};
    engine.Frame();
    EXPECT_NEAR(X(o), 50.02f, 1e-3f);
    EXPECT_NEAR(Y(o), 7, 1e-4f);
    EXPECT_NEAR(rb->velocity.x, 1, 1e-4f);
}

TEST_F(BodyTest, SwitchingTheBodyOffLeavesAStaticCollider) {
    GameObject* o = Box("Crate", {0, 10}, {1, 1});
    Rigidbody2D* rb = AddBody(o);
    for (int i = 0; i < 10; ++i) engine.Frame();
    rb->SetEnabled(false);
    // Taken after the body is switched off, and compared exactly below, because from here nothing
    // may move the object.
    float y = Y(o);
    for (int i = 0; i < 10; ++i) engine.Frame();
    EXPECT_EQ(Y(o), y);
    EXPECT_TRUE(world.Raycast({-5, y}, {1, 0}, 10));
    rb->SetEnabled(true);
    engine.Frame();
    EXPECT_LT(Y(o), y);  // falling again, with the speed it had
}

// A 1 kg weight hanging from a spring tied to a world point.
class SpringTest : public PhysicsFixture {
  protected:
    SpringTest() {
        weight = Box("Weight", {0, -2}, {0.5f, 0.5f});
        body = AddBody(weight);
        spring = weight->AddComponent<SpringJoint2D>();
        // No connected body is set, so this anchor is a point in the world.
        spring->connectedAnchor = {0, 0};
        spring->frequency = 2;
        // Critical damping: the weight settles without swinging, so the tests can check a resting
        // place after a fixed number of steps.
        spring->dampingRatio = 1;
    }
    void Run(int steps) {
        for (int i = 0; i < steps; ++i) engine.Frame();
    }
    GameObject* weight;
    Rigidbody2D* body;
    SpringJoint2D* spring;
};

TEST_F(SpringTest, HangsAtItsLengthStretchedByTheWeight) {
    Run(300);
    EXPECT_TRUE(spring->connected());
    EXPECT_FLOAT_EQ(spring->distance, 2);  // taken from the anchors when the spring was made
    // k = m (2 pi f)^2, so the stretch is g / (2 pi f)^2.
    float stretch = 9.81f / std::pow(2 * 3.14159265f * 2, 2.0f);
    // With a frequency of 2 the stretch is 9.81 / 157.9, about 0.062, so the weight rests near
    // -2.062.
    EXPECT_NEAR(Y(weight), -2 - stretch, 0.005f);
}

TEST_F(SpringTest, PullsBackTowardsItsDistanceWhenMovedAway) {
    // Without gravity there is no stretch, and the weight should come to rest at the set distance
    // itself.
    world.SetGravity({0, 0});
    // Has to be off for the distance below to hold, since otherwise it is taken from the anchors
    // when the spring is made.
    spring->autoConfigureDistance = false;
    spring->distance = 1;
    Run(1);
    EXPECT_GT(body->velocity.y, 0);  // pulled up at once
    Run(300);
    EXPECT_NEAR(Y(weight), -1, 0.005f);
}

TEST_F(SpringTest, SwitchedOffTheWeightFalls) {
    Run(100);
    spring->SetEnabled(false);
    EXPECT_FALSE(spring->connected());
    // One second of free fall is about 5 units, from roughly -2.06 to -7.06, well past the limit.
    Run(50);
    EXPECT_LT(Y(weight), -5);
    spring->SetEnabled(true);  // ties it again where it is now
    Run(2);
    EXPECT_TRUE(spring->connected());
    // The automatic distance is still on, so the new tie takes the current gap of about 7 instead
    // of pulling the weight back to 2.
    EXPECT_GT(spring->distance, 5);
}

TEST_F(SpringTest, ConnectsTwoBodies) {
    world.SetGravity({0, 0});
    GameObject* other = Box("Other", {0, -6}, {0.5f, 0.5f});
    AddBody(other);
    spring->connectedBody = other->GetComponent<Rigidbody2D>();
    // With a body connected, the anchor is relative to that body, so this is its centre.
    spring->connectedAnchor = {0, 0};
    spring->autoConfigureDistance = false;
    spring->distance = 2;
    Run(400);
    // The bodies start 4 apart and have to end 2 apart, so each moves by 1, to -3 and -5.
    EXPECT_NEAR(Y(weight) - Y(other), 2, 0.01f);
    EXPECT_NEAR((Y(weight) + Y(other)) / 2, -4, 0.01f);  // equal masses meet in the middle
}

TEST_F(BodyTest, ASpringWithoutItsOwnBodyIsLoggedOnce) {
    GameObject* o = Box("Lamp", {0, -2}, {1, 1});
    auto* s = o->AddComponent<SpringJoint2D>();
    // Several frames, so that an error repeated in each of them would show in the count.
    for (int i = 0; i < 5; ++i) engine.Frame();
    EXPECT_FALSE(s->connected());
    EXPECT_EQ(ErrorCount(), 1);
}

TEST_F(SpringTest, WaitsWhileItsBodyIsKinematicAndSwingsOnceItIsDynamic) {
    // Nothing moves a kinematic body tied to the world: the spring holds no joint until then.
    body->isKinematic = true;
    spring->autoConfigureDistance = false;
    spring->distance = 1;
    Run(20);
    // An exact comparison, because a kinematic body with no velocity must not move at all.
    EXPECT_EQ(Y(weight), -2);
    EXPECT_FALSE(spring->connected());
    body->isKinematic = false;
    Run(300);
    EXPECT_TRUE(spring->connected());
    EXPECT_TRUE(std::isfinite(Y(weight)));
    float stretch = 9.81f / std::pow(2 * 3.14159265f * 2, 2.0f);
    // The spring now has the set distance of 1, and the weight stretches it by the same 0.062 as
    // before.
    EXPECT_NEAR(Y(weight), -1 - stretch, 0.005f) << "pulled up to its distance";
    // The change also works the other way: a joint that already exists is let go.
    body->isKinematic = true;
    Run(2);
    EXPECT_FALSE(spring->connected()) << "kinematic again";
}

}  // namespace
}  // namespace kelp::test
