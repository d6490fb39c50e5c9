// Lurkers: the fish that leaps at the player once per level, and the monster that hangs on a
// springy line, drops when the player passes and snaps loose when hit. Their detectors test the
// "Player" tag, not the component.
#include <algorithm>
#include <cmath>

#include "enemy_level.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"
#include "engine/render/line_renderer.h"
#include "game/enemies/detect_monster_falling.h"
#include "game/enemies/monster_fish.h"
#include "game/enemies/monster_fish_detect.h"
#include "game/enemies/monster_iv.h"

namespace kelp::testing {
namespace {

// Fixture for both kinds of lurker. Its helpers build the objects by hand in the scene, and the
// tests read the body's isKinematic flag to tell a creature that still waits from one that has
// been let go.
class LurkersTest : public EnemyLevel {
  protected:
    /// A fish hidden at `at` with its detector, a 4 x 4 area above it, as a child.
    MonsterFish* Fish(Vec2 at, Vec2 attack) {
        GameObject* o = Area("Snapper", at, {0.8f, 0.6f}, "Enemies");
        // A kinematic body is not pulled by gravity, so the fish stays where it was put until its
        // leap clears the flag.
        o->AddComponent<Rigidbody2D>()->isKinematic = true;
        auto* f = o->AddComponent<MonsterFish>();
        f->Attackdirection = attack;
        f->soundAttack = Clip("snap");
        f->soundDead = Clip("snapper dead");
        // Centred 3 above the fish and 4 high, the area spans 1 to 5 above it and so stays clear
        // of the fish's own 0.6-high box.
        Area("Detector", at + Vec2{0, 3}, {4, 4}, "Trigger", o)->AddComponent<MonsterFishDetect>();
        return f;
    }
    /// Something that walks into a detector.
    GameObject* Visitor(const std::string& tag, bool withPlayer, Vec2 at) {
        GameObject* o = Area("Visitor", at, {1, 1}, "Player");
        // The visitor becomes a solid body that enters the detector's trigger, instead of a second
        // trigger.
        o->GetComponent<BoxCollider2D>()->isTrigger = false;
        o->tag = tag;
        // The component only has to be present for the untagged case. Disabled, it does not drive
        // the object around.
        if (withPlayer) o->AddComponent<Player>()->SetEnabled(false);
        return o;
    }
    float Angle(const MonsterFish* f) const { return f->transform().rotation(); }
};

TEST_F(LurkersTest, TheFishTurnsTowardItsAttackAndLeapsThatWay) {
    struct Case {
        const char* name;
        Vec2 attack;
        float rotation;
    };
    // An unturned fish faces -x, so each rotation is the turn from -x to the attack direction. For
    // {0, 1} that is -90 degrees, and a zero direction leaves it at 0.
    const Case cases[] = {
        {"up and to the left", {-1, 1}, -45},
        {"straight up", {0, 1}, -90},
        {"up and to the right", {1, 1}, -135},
        {"no direction: straight ahead, left", {0, 0}, 0},
    };
    std::vector<MonsterFish*> fish;
    float x = 0;
    for (const Case& c : cases) {
        fish.push_back(Fish({x, 0}, c.attack));
        // The detectors are 4 wide, so 20 between the fish keeps the player from waking two of
        // them in one visit.
        x += 20;
    }
    StartLevel();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        MonsterFish* f = fish[i];
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(f->rotation, c.rotation, 1e-3);
        PlacePlayer(PositionOf(*f) + Vec2{0, 3});
        Run(2);
        EXPECT_NEAR(Angle(f), c.rotation, 1e-3) << "turned at once";
        // Turning and leaping are separate steps: after two frames the fish has its angle but its
        // body is still held. The leap comes within the 0.4 s run below.
        EXPECT_TRUE(f->rig->isKinematic) << "waiting " << f->delayAttack << " s";
        RunSeconds(0.4f);
        EXPECT_FALSE(f->rig->isKinematic);
        // The count of played sounds runs on through the rows, so row i expects i + 1 snaps.
        EXPECT_EQ(Played("snap"), static_cast<int>(i) + 1);
        // 750 for one 0.02 s step on a body of mass 1: 15 units a second along the turned -x.
        const float r = c.rotation * kDegToRad;
        // This is (-1, 0) turned by r. At -45 degrees it gives about (0.71, 0.71) negated in x,
        // which is up and to the left.
        const Vec2 want{-std::cos(r), -std::sin(r)};
        const Vec2 v = f->rig->velocity;
        // Below the launch speed of 15, to leave room for what gravity has taken since the leap.
        EXPECT_GT(v.Length(), 10);
        EXPECT_NEAR(v.x / v.Length(), want.x, 0.1f);
        // Only the sign matters here. In the row with no direction want.y is 0, so the product is
        // 0 and passes however far the fish has begun to sink.
        EXPECT_GT(v.y * want.y, -0.5f) << "gravity aside, the way it was sent";
        Park();
        Run(2);
    }
}

TEST_F(LurkersTest, AFishLeapsOncePerLevelAndDiesFromAnyHit) {
    MonsterFish* f = Fish({0, 0}, {-1, 1});
    f->deadFx = Effect("Fish Bones");
    StartLevel();
    PlacePlayer({0, 3});
    Run(2);
    EXPECT_EQ(CountNamed("Detector"), 0) << "the detector removed itself";
    RunSeconds(0.5f);
    ASSERT_FALSE(f->rig->isKinematic);

    // Zero damage and no attacker still kill it: the fish keeps no count of health or hits.
    f->TakeDamage(0, {0, 0}, nullptr);
    EXPECT_EQ(gm->Point, 200);
    EXPECT_TRUE(FloatingTexts().empty());
    EXPECT_EQ(Played("snapper dead"), 1);
    EXPECT_EQ(CountNamed("Fish Bones"), 1);
    EXPECT_TRUE(CollidersOff(f->gameObject()));
    // Death wipes out the leap's speed but leaves the body to gravity, which is why it sinks below
    // -1 a second later.
    EXPECT_EQ(f->rig->velocity, (Vec2{0, 0}));
    RunSeconds(1);
    EXPECT_LT(PositionOf(*f).y, -1) << "a dead fish in the air falls";

    Respawn();
    EXPECT_TRUE(CollidersOn(f->gameObject()));
    EXPECT_EQ(Angle(f), 0);
    // The respawn restores the fish but not its detector, which is gone for good, so standing in
    // the same place wakes nothing.
    PlacePlayer({0, 3});
    RunSeconds(1);
    EXPECT_EQ(Played("snap"), 1) << "no second leap";
    EXPECT_EQ(Angle(f), 0);
}

TEST_F(LurkersTest, DetectorsGoByThePlayerTag) {
    struct Case {
        const char* name;
        const char* tag;
        bool withPlayer;
        bool wakes;
    };
    // The two rows separate tag from component: the first visitor has only the tag, the second
    // only the component.
    const Case cases[] = {
        {"tagged Player", "Player", false, true},
        {"a Player, untagged", "Untagged", true, false},
    };
    std::vector<MonsterFish*> fish;
    std::vector<Rigidbody2D*> hangers;
    float x = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        fish.push_back(Fish({x, 0}, {0, 1}));
        GameObject* body = Area("Hanger", {x + 10, 0}, {1, 1}, "Enemies");
        hangers.push_back(body->AddComponent<Rigidbody2D>());
        hangers.back()->isKinematic = true;
        // The hanger is a bare body with no MonsterIV on it, so the detector is handed it
        // directly. HangingMonsterTest leaves this field unset and the drop still works there.
        Area("Drop Detector", {x + 10, -3}, {2, 2})
            ->AddComponent<DetectMonsterFalling>()
            ->monsterIV = hangers.back();
        x += 40;
    }
    StartLevel();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // One visitor serves both detectors in turn: first the one above the fish, then the one
        // under the hanger.
        GameObject* v = Visitor(c.tag, c.withPlayer, PositionOf(*fish[i]) + Vec2{0, 3});
        Run(2);
        Place(v, PositionOf(*hangers[i]) + Vec2{0, -3});
        RunSeconds(0.5f);
        EXPECT_EQ(!fish[i]->rig->isKinematic, c.wakes);
        EXPECT_EQ(!hangers[i]->isKinematic, c.wakes);
        engine->Destroy(v);
        Run(1);
    }
}

// Adds one complete hanging monster to the level before each test. The line's point is not handed
// to the monster, yet the tests expect its line to start there.
class HangingMonsterTest : public LurkersTest {
  protected:
    /// The group: the line's hanging point at (0, 4), the monster 2 below on a spring 3 long,
    /// and a detector under it.
    void SetUp() override {
        LurkersTest::SetUp();
        GameObject* group = engine->CreateObject("Jelly Group");
        Place(engine->CreateObject("Line Point", group), {0, 4});
        GameObject* body = Area("Jelly", {0, 2}, {0.8f, 0.8f}, "Enemies", group);
        rig = body->AddComponent<Rigidbody2D>();
        rig->isKinematic = true;
        auto* spring = body->AddComponent<SpringJoint2D>();
        // With automatic distance the spring could take its length from the starting gap of 2.
        // Switched off, the 3 set below holds and puts the rest position at y = 1.
        spring->autoConfigureDistance = false;
        spring->distance = 3;
        spring->frequency = 1;
        // Weak damping, so that the monster visibly bounces instead of settling at the first
        // swing.
        spring->dampingRatio = 0.1f;
        body->AddComponent<LineRenderer>();
        monster = body->AddComponent<MonsterIV>();
        monster->soundDead = Clip("jelly dead");
        Area("Detector", {0, -1}, {2, 2}, "Trigger", group)
            ->AddComponent<DetectMonsterFalling>()
            ->soundShowUp = Clip("jelly drops");
    }
    std::vector<Vec2> Line() const { return monster->line->points; }
    float Height() const { return PositionOf(*monster).y; }
    MonsterIV* monster = nullptr;
    Rigidbody2D* rig = nullptr;
};

TEST_F(HangingMonsterTest, HangsStillOnItsLineUntilThePlayerPassesThenDropsAndSwings) {
    StartLevel();
    RunSeconds(1);
    EXPECT_EQ(PositionOf(*monster), (Vec2{0, 2}));
    EXPECT_EQ(Line(), (std::vector<Vec2>{{0, 4}, {0, 2}}));

    PlacePlayer({0.5f, -1});
    Run(2);
    EXPECT_EQ(Played("jelly drops"), 1);
    float lowest = Height(), highestAfter = -1e9f;
    for (int frame = 0; frame < Frames(3); ++frame) {
        Run(1);
        lowest = std::min(lowest, Height());
        // Heights count as a bounce only after the monster has been below 0.5, so its starting
        // height of 2 cannot pass for one. If it never gets that low, highestAfter stays at -1e9
        // and the check after the loop fails.
        if (lowest < 0.5f) highestAfter = std::max(highestAfter, Height());
        ASSERT_EQ(Line().back(), PositionOf(*monster)) << "the line follows it";
        // The line hangs from y = 4, so 4 - Height() is its length. The limit of 6 is twice the
        // spring's rest length.
        ASSERT_LT(4 - Height(), 6) << "held by its spring";
    }
    EXPECT_LT(lowest, 1) << "it dropped below the spring's rest length";
    EXPECT_GT(highestAfter, lowest + 1) << "and bounced back up";

    Park();
    Run(2);
    // The monster is already off its perch; leaving and coming back must still play the sound a
    // second time.
    PlacePlayer({0.5f, -1});
    Run(2);
    EXPECT_EQ(Played("jelly drops"), 2) << "every entry counts";
}

TEST_F(HangingMonsterTest, AHitSnapsItsLineAndThrowsItUpThenARespawnHangsItAgain) {
    StartLevel();
    PlacePlayer({0.5f, -1});
    RunSeconds(1);
    Park();

    monster->TakeDamage(0, {0, 0}, nullptr);
    EXPECT_EQ(gm->Point, 200);
    EXPECT_EQ(Played("jelly dead"), 1);
    EXPECT_FALSE(monster->springJoint->enabled());
    EXPECT_FALSE(monster->line->enabled());
    EXPECT_TRUE(CollidersOff(monster->gameObject()));
    const float y = Height();
    Run(2);
    EXPECT_GT(rig->velocity.y, 0) << "thrown up";
    EXPECT_GT(Height(), y);
    RunSeconds(3);
    // On its spring it stayed within 6 of the hanging point, above y = -2, so -20 is reachable
    // only with the joint off.
    EXPECT_LT(Height(), -20) << "nothing holds it any more";

    Respawn();
    EXPECT_EQ(PositionOf(*monster), (Vec2{0, 2}));
    EXPECT_TRUE(rig->isKinematic);
    EXPECT_TRUE(monster->line->enabled());
    EXPECT_TRUE(CollidersOn(monster->gameObject()));
    RunSeconds(1);
    EXPECT_EQ(PositionOf(*monster), (Vec2{0, 2})) << "hanging still again";

    PlacePlayer({0.5f, -1});
    float lowest = Height(), highestAfter = -1e9f;
    for (int frame = 0; frame < Frames(3); ++frame) {
        Run(1);
        lowest = std::min(lowest, Height());
        if (lowest < 0.5f) highestAfter = std::max(highestAfter, Height());
    }
    // Checked only after the player has passed again; right after the respawn the test looks at
    // the body, the line and the colliders, not at the joint.
    EXPECT_TRUE(monster->springJoint->enabled());
    EXPECT_GT(highestAfter, lowest + 1) << "its spring holds it again";
}

}  // namespace
}  // namespace kelp::testing
