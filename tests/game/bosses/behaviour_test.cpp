// How each boss fights: the walker's sight, strike and stand; the thrower's rhythm and its
// stones; the flyer's patrol, dive and retreat, and its faults with waypoints and dive timers.
#include "boss_level.h"

#include <algorithm>

#include "engine/render/render_assets.h"

namespace kelp::testing {
namespace {

// Runs each kind of boss frame by frame against a hero set at chosen spots and reads the result
// from positions, health, animator trigger counts and played sounds. Starting the level and
// calling Play() puts the game in play, but a boss attacks by itself only after its own Play(), so
// the tests call the two separately and can look at the time in between. Waits are random between
// two limits, so the checks allow a range of frames or set both limits equal to make the moment
// exact.
class WalkerTest : public BossLevel {
  protected:
    void SetUp() override {
        BossLevel::SetUp();
        // Strikes of 30 come at least a second apart, so even 20 seconds of them cost about 600
        // and the hero outlives each test.
        player->maxHealth = player->Health = 1000;
        boss = Walker({10, 0});
        boss->givePlayerDamage = 30;
        StartBossLevel();
        Play();
    }
    // Counts the animator's trigger, which is set when the wind-up begins; the damage follows
    // delayHit later.
    int Strikes() const { return AnimOf(*boss)->TriggerCount("attack"); }
    BOSS_1* boss = nullptr;
};

TEST_F(WalkerTest, BeforePlayItNeitherWalksNorStrikes) {
    // The strike point lies at 10 - 1.5 = 8.5 and the body spans x 9 to 11, so 8.3 is within reach
    // without touching.
    PlacePlayer({8.3f, 0.5f});  // in the strike circle, clear of its body
    RunSeconds(5);
    EXPECT_EQ(PositionOf(*boss), (Vec2{10, 0}));
    EXPECT_EQ(Strikes(), 0);
    EXPECT_EQ(player->Health, 1000);
    EXPECT_FALSE(AnimOf(*boss)->GetBool("walk"));
}

TEST_F(WalkerTest, ItWalksAtThePlayerItSeesAndFacesThem) {
    boss->Play();
    PlacePlayer({2, 0.5f});
    RunSeconds(1);
    EXPECT_NEAR(PositionOf(*boss).x, 9, 0.05f) << "speed 1 to the left";
    // Scale 1 faces left and -1 right; the strike point is a child 1.5 to the left, so the flip
    // carries it to the right side as well.
    EXPECT_EQ(boss->transform().localScale.x, 1);
    EXPECT_TRUE(AnimOf(*boss)->GetBool("walk"));
    PlacePlayer({18, 0.5f});
    RunSeconds(1);
    EXPECT_NEAR(PositionOf(*boss).x, 10, 0.05f);
    EXPECT_EQ(boss->transform().localScale.x, -1) << "facing right";
    PlacePlayer({40, 0.5f});  // beyond distanceDetectPlayer
    RunSeconds(1);
    EXPECT_NEAR(PositionOf(*boss).x, 10, 0.05f);
    EXPECT_FALSE(AnimOf(*boss)->GetBool("walk"));
}

TEST_F(WalkerTest, AHeroWhoLeavesTheCircleDuringTheWindUpIsUnhurt) {
    boss->Play();
    boss->speed = 0;
    PlacePlayer({8.3f, 0.5f});
    Run(1);
    ASSERT_EQ(Strikes(), 1);
    EXPECT_FALSE(boss->moving) << "it stands after a strike";
    // With the frame that struck, this ends one frame short of the delay, so the hero leaves at
    // the last moment and the blow must look again at who is in the circle when it lands.
    Run(Frames(boss->delayHit) - 2);
    Park();
    RunSeconds(0.5f);
    EXPECT_EQ(player->Health, 1000);
}

TEST_F(WalkerTest, AHeroWhoStaysTakesTheBlowAndTheBossThenStandsOneToThreeSeconds) {
    boss->Play();
    boss->speed = 0;
    PlacePlayer({8.3f, 0.5f});
    std::vector<int> strikes;  // frames of the strikes
    for (int frame = 0; frame < Frames(20); ++frame) {
        const int before = Strikes();
        Run(1);
        if (Strikes() != before) strikes.push_back(frame);
        if (strikes.size() == 1 && frame == strikes[0] + Frames(boss->delayHit) + 1) {
            EXPECT_EQ(player->Health, 970) << "givePlayerDamage, once";
        }
    }
    // Gaps of at most about 3 seconds give six or more strikes in 20 seconds, so five is a loose
    // floor.
    ASSERT_GE(strikes.size(), 5u);
    for (std::size_t i = 1; i < strikes.size(); ++i) {
        EXPECT_GE(strikes[i] - strikes[i - 1], Frames(1)) << "stands at least 1 s";
        EXPECT_LE(strikes[i] - strikes[i - 1], Frames(3) + 2) << "at most 3 s";
    }
    EXPECT_EQ(player->Health, 1000 - 30 * static_cast<int>(strikes.size()));
}

TEST_F(WalkerTest, ContactKnocksBackEvenWithoutDamage) {
    ASSERT_EQ(boss->DamageToPlayer, 0);
    PlacePlayer({11.2f, 0.5f});  // against its right side, level with it
    player->velocity = {};
    Run(2);
    EXPECT_EQ(player->velocity.x, 10) << "thrown away from the boss";
    EXPECT_EQ(player->velocity.y, -5);
    EXPECT_EQ(player->Health, 1000);
    boss->DamageToPlayer = 2;
    boss->nextDamage = -1;
    RunSeconds(0.3f);
    EXPECT_LT(player->Health, 1000);
    EXPECT_EQ((1000 - player->Health) % 2, 0);
}

TEST_F(WalkerTest, AStompCostsOneHitAtMostEveryRateDamage) {
    boss->canBeKillOnHead = true;
    boss->pushPlayer = {3, 12};
    // The pivot is at the feet, y 0, and the box reaches y 2, so 1.5 counts as a landing on top
    // rather than as contact from the side.
    PlacePlayer({10, 1.5f});  // above its pivot, inside its body
    std::vector<int> hits;
    for (int frame = 0; frame < Frames(1.05f); ++frame) {
        const float before = boss->health;
        Run(1);
        if (boss->health != before) {
            EXPECT_EQ(before - boss->health, 10) << "one damagePerHit";
            hits.push_back(frame);
        }
    }
    // With a hit at once and 0.2 seconds between hits, 1.05 seconds hold those at 0, 0.2, 0.4,
    // 0.6, 0.8 and 1.0: six at most, and five if frame rounding stretches the gaps.
    ASSERT_GE(hits.size(), 5u);
    EXPECT_LE(hits.size(), 6u);
    for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i] - hits[i - 1], Frames(0.2f));
    EXPECT_EQ(player->velocity.x, -3) << "bounced to where it faces";
    EXPECT_EQ(player->velocity.y, 12);
    EXPECT_EQ(player->Health, 1000) << "a stomp does not hurt the hero";
}

class ThrowerTest : public BossLevel {};

TEST_F(ThrowerTest, ItAttacksAtPlayThenEveryMinToMaxSeconds) {
    BOSS_2* boss = Thrower({10, 0});
    StartBossLevel();
    Play();
    boss->Play();
    Animator* anim = AnimOf(*boss);
    EXPECT_EQ(anim->TriggerCount("Attack"), 1) << "at once";
    std::vector<int> at;
    for (int frame = 0; frame < Frames(40); ++frame) {
        const int before = anim->TriggerCount("Attack");
        Run(1);
        if (anim->TriggerCount("Attack") != before) at.push_back(frame);
    }
    // Waits of 4 seconds at most fit about ten times into 40, and nine leaves room for the frame
    // rounding.
    ASSERT_GE(at.size(), 9u);
    EXPECT_GE(at[0], Frames(2) - 1);
    EXPECT_LE(at[0], Frames(4) + 1);
    for (std::size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], Frames(2) - 1);
        EXPECT_LE(at[i] - at[i - 1], Frames(4) + 1);
    }
    EXPECT_EQ(CountNamed("Stone"), 0) << "stones come from the animation's ThrowStone only";
    boss->ThrowStone();
    Run(1);
    EXPECT_EQ(CountNamed("Stone"), 1);
    for (GameObject* o : engine->AllObjects())
        if (o->name == "Stone") {
            EXPECT_EQ(o->transform().position(), (Vec3{9, 2.5f, 0})) << "at attackPoint";
        }

    // Out of play the loop ends.
    gm->State = GameManager::GameState::Dead;
    // Five seconds outlast the longest wait of 4, so the pending attack comes due while the game
    // is out of play and the loop stops there instead of carrying over.
    RunSeconds(5);
    const int count = anim->TriggerCount("Attack");
    gm->State = GameManager::GameState::Playing;
    RunSeconds(10);
    EXPECT_EQ(anim->TriggerCount("Attack"), count);
}

TEST_F(ThrowerTest, AFiveMinuteFightKeepsItsObjectsBounded) {
    // The real boss with its real stones and animation, and a hero nothing can kill.
    InstallRenderAssets(*engine, KELP_CONTENT_DIR);
    Ground("Floor", {10, -0.5f}, {60, 1});
    player->maxHealth = player->Health = 1000000;
    GameObject* o = engine->Spawn(engine->templates().Get("boss-2"), {14, 0, 0});
    ASSERT_NE(o, nullptr);
    auto* boss = o->GetComponent<BOSS_2>();
    StartBossLevel();
    Play();
    boss->Play();
    std::size_t most = 0;
    int stones = 0;
    for (int frame = 0; frame < Frames(300); ++frame) {
        // The hero walks to and fro in front of it.
        const float t = static_cast<float>(frame) * GameTime::kFixedStep;
        PlacePlayer({4 + 4 * std::sin(t * 0.7f), 0.5f});
        Run(1);
        most = std::max(most, engine->AllObjects().size());
        // The same limit holds halfway and at the end, so a pile growing slowly over the five
        // minutes could pass the first check but not the second.
        if (frame == Frames(150)) stones = CountNamed("Boss Stone");
    }
    EXPECT_GT(AnimOf(*boss)->TriggerCount("Attack"), 60);
    EXPECT_LT(player->Health, 1000000) << "its stones hit";
    EXPECT_LE(stones, 6);
    EXPECT_LE(CountNamed("Boss Stone"), 6);
    EXPECT_LT(most, 80u) << "live objects stay bounded";
}

class FlyerTest : public BossLevel {
  protected:
    BOSS_3* boss = nullptr;
};

TEST_F(FlyerTest, ItPatrolsDivesAndRetreatsAtItsSpeeds) {
    boss = Flyer({10, 6}, {{4, 6}, {16, 6}});
    boss->speedFly = 2;
    // Equal limits make the wait exactly 1 second: no dive at 0.9, a dive by 1.1.
    boss->attackMin = boss->attackMax = 1;
    player->maxHealth = player->Health = 1000;
    StartBossLevel();
    Play();
    PlacePlayer({10, 0.5f});
    // Patrol: half speedFly.
    Vec2 from = PositionOf(*boss);
    Run(10);
    // Half of 2 is 1 unit a second. The waypoints are 6 units off on either side, so the flight
    // stays straight and its length can be read from the end points.
    EXPECT_NEAR((PositionOf(*boss) - from).Length(), 0.5f * 2 * 10 * GameTime::kFixedStep, 1e-3f);
    EXPECT_FALSE(boss->attack);
    boss->Play();
    RunSeconds(0.9f);
    EXPECT_FALSE(boss->attack);
    RunSeconds(0.2f);
    ASSERT_TRUE(boss->attack) << "a dive after the wait";
    EXPECT_EQ(Played("dive"), 1);
    from = PositionOf(*boss);
    Run(5);
    EXPECT_NEAR((PositionOf(*boss) - from).Length(), 6 * 5 * GameTime::kFixedStep, 1e-3f);
    // Reaching the hero it retreats at twice speedFly.
    for (int i = 0; i < Frames(3) && boss->attack; ++i) Run(1);
    ASSERT_TRUE(boss->backup);
    from = PositionOf(*boss);
    Run(5);
    EXPECT_NEAR((PositionOf(*boss) - from).Length(), 2 * 2 * 5 * GameTime::kFixedStep, 1e-3f);
    for (int i = 0; i < Frames(10) && boss->backup; ++i) Run(1);
    EXPECT_FALSE(boss->backup);
    EXPECT_EQ(boss->divesWaiting(), 1) << "the next dive is timed";
}

TEST_F(FlyerTest, AHitBreaksOffADive) {
    boss = Flyer({10, 6}, {{4, 6}, {16, 6}});
    StartBossLevel();
    Play();
    boss->attack = true;
    boss->TakeDamage(1, {}, nullptr);
    EXPECT_FALSE(boss->attack);
    EXPECT_TRUE(boss->backup);
    EXPECT_NE(boss->pointBackUp.get(), nullptr);
}

TEST_F(FlyerTest, WithoutWaypointsItHoldsItsStartAndLogsOneError) {
    for (bool allMissing : {false, true}) {
        SCOPED_TRACE(allMissing ? "every entry missing" : "an empty list");
        SetUp();
        StartLevel();
        lm->isLastLevelOfWorld = true;  // a boss's level
        Play();
        // The empty list has nothing to fly to; the other has two entries whose objects are
        // destroyed before the boss's first frame. The boss is built after the level is marked as
        // the last, so that the level rule adds no error of its own and the count stays 1.
        boss =
            Flyer({10, 6}, allMissing ? std::vector<Vec2>{{4, 6}, {16, 6}} : std::vector<Vec2>{});
        if (allMissing)
            for (auto& p : boss->PointBackUps) engine->Destroy(p.get());
        Run(3);
        EXPECT_EQ(CapturedErrorCount(), 1) << CapturedErrors();
        boss->Play();
        boss->TakeDamage(1, {}, nullptr);  // a retreat to nowhere
        RunSeconds(3);
        EXPECT_EQ(PositionOf(*boss), (Vec2{10, 6})) << "back at and holding its start";
        EXPECT_EQ(CapturedErrorCount(), 1) << "one error, not one a frame";
        TearDown();
    }
}

TEST_F(FlyerTest, ARetreatStartsADiveTimerOnlyInAStartedFightAndWhenNoneWaits) {
    boss = Flyer({10, 6}, {{10, 6}});  // every retreat ends at once
    boss->attackMin = boss->attackMax = 2;
    StartBossLevel();
    Play();
    boss->TakeDamage(1, {}, nullptr);  // before Play
    RunSeconds(1);
    EXPECT_FALSE(boss->backup);
    EXPECT_EQ(boss->divesWaiting(), 0) << "a boss never started stays unstarted";
    // The 1 + 3 seconds exceed the wait of 2, so a wrongly started timer would have shown as a
    // dive.
    RunSeconds(3);
    EXPECT_FALSE(boss->attack);

    boss->Play();
    EXPECT_EQ(boss->divesWaiting(), 1);
    RunSeconds(0.5f);
    boss->TakeDamage(1, {}, nullptr);  // a hit while patrolling
    RunSeconds(0.5f);
    // The hit's retreat ended at once, and the first timer, due at 2 seconds, still waits at 1; a
    // retreat that always set one would make this 2.
    EXPECT_EQ(boss->divesWaiting(), 1) << "no second timer";

    boss->Play();  // twice: two timers, as Play says
    EXPECT_EQ(boss->divesWaiting(), 2);
}

}  // namespace
}  // namespace kelp::testing
