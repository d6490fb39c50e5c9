// Springs: a player landing on one is thrown up; one walking into it or coming from below is not.
#include <algorithm>

#include "game/objects/spring.h"
#include "pickups_fixture.h"

namespace kelp::testing {
namespace {

// Drives a spring through its trigger with a hand-set probe velocity and reads back what the touch
// did to that velocity, to the animator and to the sounds, then repeats the check with the spring
// of the content and a real player. The expected launch replaces only the vertical speed, and only
// when the feet are strictly above the spring's centerOffset.
class SpringTest : public PickupsTest {
  protected:
    /// A spring at the origin whose trigger reaches a unit up and down, so that every approach
    /// of the table is inside it.
    Spring* MakeSpring() {
        GameObject* o = engine->CreateObject("Spring");
        o->layer = LayerOf("Trigger");
        auto* box = o->AddComponent<BoxCollider2D>();
        box->isTrigger = true;
        box->size = {1, 2};
        o->AddComponent<Animator>();
        auto* s = o->AddComponent<Spring>();
        s->pushUp = 18;
        s->soundEffect = Clip("boing");
        s->soundEffectVolume = 0.6f;
        return s;
    }
};

TEST_F(SpringTest, LaunchesOnlyAPlayerWhoseFeetAreAboveItsOffset) {
    struct Case {
        const char* name;
        float feet;  // height of the player's position over the spring's
        bool launched;
    };
    const Case cases[] = {
        {"landing on it", 0.5f, true},          {"just over the offset", 0.21f, true},
        {"exactly at the offset", 0.2f, false}, {"walking into it", 0, false},
        {"coming from below", -1.5f, false},
    };
    Spring* s = MakeSpring();
    Settle();
    ASSERT_NE(s->anim, nullptr);
    int launches = 0;
    // The probe and the spring are shared by the whole table, so its speed is set again before
    // each touch, while the trigger and sound counts are never reset. They are compared with a
    // running total: 2 after the two launching rows, and still 2 after the three that must not
    // launch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe->velocity = {1.5f, -6, 0};
        TouchAt({0, c.feet});
        if (c.launched) ++launches;
        // A launch keeps the sideways 1.5 and replaces the fall of -6 by pushUp; it does not add
        // to it, which would give 12.
        const Vec3 want = c.launched ? Vec3{1.5f, 18, 0} : Vec3{1.5f, -6, 0};
        EXPECT_EQ(probe->velocity, want);
        EXPECT_EQ(s->anim->TriggerCount("push"), launches);
        EXPECT_EQ(Sounds("boing"), launches);
    }
    EXPECT_FLOAT_EQ(VolumeOf("boing"), 0.6f);
}

TEST_F(SpringTest, TheOffsetIsTheSpringsOwn) {
    Spring* s = MakeSpring();
    // At 0.5 the first test's spring launches. Raising this one's offset to 0.6 must stop that,
    // while 0.7 still launches.
    s->centerOffset = 0.6f;
    Settle();
    probe->velocity = {0, -6, 0};
    TouchAt({0, 0.5f});
    EXPECT_EQ(probe->velocity.y, -6);
    TouchAt({0, 0.7f});
    EXPECT_EQ(probe->velocity.y, 18);
}

TEST_F(SpringTest, OthersAndASpringWithoutAnimatorAreFine) {
    GameObject* o = engine->CreateObject("Bare spring");
    o->layer = LayerOf("Trigger");
    auto* box = o->AddComponent<BoxCollider2D>();
    box->isTrigger = true;
    box->size = {1, 2};
    auto* s = o->AddComponent<Spring>();
    s->pushUp = 12;
    // The crate is on the spring before the player comes, so the error count at the end covers
    // both a body that is no player and a launch with no animator to trigger.
    Box("Crate", {0, 0.8f}, "Enemies", {0.5f, 0.5f});
    Run(2);
    probe->velocity = {0, -3, 0};
    TouchAt({0, 0.5f});
    EXPECT_EQ(probe->velocity.y, 12);
    EXPECT_EQ(ErrorCount(), 0);
}

// The spring of the content: a real player dropped on it bounces high; walking into it does not.
class SpringTemplateTest : public PickupsTest {
  protected:
    void SetUp() override {
        PickupsTest::SetUp();
        Ground({0, -0.5f}, {30, 1});
        GameObject* o = engine->Spawn(engine->templates().Get("spring"), Vec3{0, 0, 0});
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its spring.
        ASSERT_NE(o, nullptr);
        spring = o->GetComponent<Spring>();
        ASSERT_NE(spring, nullptr);
    }
    Spring* spring = nullptr;
};

TEST_F(SpringTemplateTest, APlayerLandingOnItIsThrownFarHigherThanItFell) {
    Player* hero = MakeRealPlayer({0, 2});
    float peak = 0;
    bool launched = false;
    for (int i = 0; i < 90; ++i) {
        Hold(1);
        // Latched, because gravity soon takes the speed below the mark. A full jump of the default
        // player starts at 15, so only a stronger push passes it.
        launched = launched || hero->velocity.y > 15;
        peak = std::max(peak, hero->transform().position().y);
    }
    EXPECT_TRUE(launched);
    EXPECT_GT(peak, 4.5f) << "pushUp 20 against the default gravity is over 5 units";
    // At a gravity of 37.5 the fall from 2 takes about 20 frames and the flight about 64, so a
    // second bounce can fit into the 90 frames. Hence at least one sound, not exactly one.
    EXPECT_GE(Sounds("spring"), 1);
}

TEST_F(SpringTemplateTest, APlayerWalkingIntoItIsStoppedNotLaunched) {
    Player* hero = MakeRealPlayer({-3, 0});
    Hold(10);
    Press(Action::Right);
    float highest = 0;
    for (int i = 0; i < 90; ++i) {
        Hold(1);
        highest = std::max(highest, hero->transform().position().y);
    }
    EXPECT_LT(highest, 0.05f);
    EXPECT_LT(hero->transform().position().x, -0.6f) << "its base is solid";
    EXPECT_EQ(Sounds("spring"), 0);
}

}  // namespace
}  // namespace kelp::testing
