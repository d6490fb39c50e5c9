// Straight shots: what they fly through, what ends them, who gets paid for shooting one down.
#include <cmath>

#include "combat_fixture.h"

namespace kelp::testing {
namespace {

using ProjectileTest = CombatTest;

// Launches shots through Shoot(), whose options name only what a test cares about, and checks
// flight, layer and owner filtering, endings and payment. An ending is recognised by three traces:
// the object is gone, a named end effect exists, and a sound tells a damaged target from an
// obstacle or, by its absence, from running out of time. Table rows share one world, so they are
// spaced 10 units apart, clear the sounds and compare points as differences. End effects pile up
// and are counted once after the loop.
TEST_F(ProjectileTest, FliesAlongItsDirectionWithOnlyTheShootersHorizontalSpeed) {
    SimpleProjectile* shot = Shoot({.direction = {0.6f, 0.8f}, .initialVelocity = {0.5f, 7}});
    EXPECT_NEAR(shot->transform().rotation(), std::atan2(0.8f, 0.6f) / kDegToRad, 1e-3);
    Run(1);   // joins the frame loop
    Run(10);  // 0.2 s of flight
    Vec3 p = shot->transform().position();
    // The shooter's 0.5 is added to the direction before the speed of 10 multiplies it: 1.1 * 10 *
    // 0.2 = 2.2 units. The rotation checked above still follows the direction alone.
    EXPECT_NEAR(p.x, (0.6f + 0.5f) * 10 * 0.2f, 1e-4);
    EXPECT_NEAR(p.y, 0.8f * 10 * 0.2f, 1e-4) << "the shooter's vertical speed is not carried";
}

TEST_F(ProjectileTest, PassesThroughItsOwnerAndWhatIsOutsideItsLayers) {
    struct Case {
        const char* name;
        const char* obstacleLayer;
        bool obstacleIsOwner;
        bool obstacleIsPlayer;
        LayerMask hits;
    };
    const Case cases[] = {
        {"the enemy that fired it, on a layer it hits", "Enemies", true, false,
         MaskOf({"Enemies"})},
        {"the player who fired it, on a layer it hits", "Player", true, true,
         MaskOf({"Player", "Enemies"})},
        {"the player who fired it, on a layer it ignores", "Player", true, true,
         MaskOf({"Enemies"})},
        {"a damageable object on a layer it ignores", "Enemies", false, false, MaskOf({"Ground"})},
        {"a wall on a layer it ignores", "Ground", false, false, MaskOf({"Enemies"})},
    };
    float y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        y += 10;
        audio->played.clear();
        GameObject* obstacle = nullptr;
        DamageSpy* obstacleSpy = nullptr;
        if (c.obstacleIsPlayer) {
            obstacle = &player->gameObject();
            // The player stands on the launch point, so the shot overlaps its owner from the
            // start.
            Place(obstacle, {0, y});
        } else {
            // An owner sits on the launch point, while any other obstacle stands at 2, between the
            // launch and the end target at 5.
            obstacleSpy = Target("Obstacle", {c.obstacleIsOwner ? 0.0f : 2.0f, y}, c.obstacleLayer);
            obstacle = &obstacleSpy->gameObject();
        }
        DamageSpy* end = Target("End", {5, y}, "Default");
        // Every row can hit the end target, which proves the shot is still able to hit after
        // passing the obstacle. No obstacle is on this layer.
        const LayerMask hits = c.hits | MaskOf({"Default"});
        SimpleProjectile* shot = Shoot({.hits = hits,
                                        .owner = c.obstacleIsOwner ? obstacle : nullptr,
                                        .at = {0, y},
                                        .damage = 3});
        GameObject* shotObject = &shot->gameObject();
        // Five units take about 25 frames at 0.2 each, so 40 leave room to hit and be removed.
        Run(40);

        // The player has no spy, so for those rows the health check below stands in for this one.
        if (obstacleSpy) {
            EXPECT_TRUE(obstacleSpy->blows.empty());
        }
        if (c.obstacleIsPlayer) {
            EXPECT_EQ(player->Health, player->maxHealth);
        }
        ASSERT_EQ(end->blows.size(), 1u) << "it flew on to the target behind";
        EXPECT_EQ(end->blows[0].damage, 3);
        EXPECT_EQ(end->blows[0].force, (Vec2{0, 0}));
        EXPECT_EQ(end->blows[0].instigator, shotObject);
        EXPECT_EQ(audio->Count("Shot hit enemy"), 1);
        EXPECT_EQ(audio->Count("Shot hit nothing"), 0);
        EXPECT_TRUE(Gone(shotObject));
        // Takes the player back out of the line of fire, since some rows move it onto the launch
        // point.
        Place(&player->gameObject(), {-20, 0});
    }
    EXPECT_EQ(CountNamed("Shot end"), 5);
}

TEST_F(ProjectileTest, AWallInItsLayersEndsItWithTheHitNothingSound) {
    Box("Wall", {3, 0}, "Ground");
    SimpleProjectile* shot = Shoot({.hits = MaskOf({"Ground"}), .owner = &player->gameObject()});
    GameObject* shotObject = &shot->gameObject();
    Run(30);
    EXPECT_TRUE(Gone(shotObject));
    EXPECT_EQ(audio->Count("Shot hit nothing"), 1);
    EXPECT_EQ(audio->Count("Shot hit enemy"), 0);
    EXPECT_EQ(CountNamed("Shot end"), 1);
}

TEST_F(ProjectileTest, TwoShotsThatMeetBothEndAsOnAnObstacleAndNobodyIsPaid) {
    // Only lends ownership to the second shot, and stands at y 50 so that neither shot can reach
    // it.
    GameObject* enemy = Box("Enemy", {0, 50}, "Enemies");
    Play();
    // The two start 2 units apart and close at 0.4 a frame, so they meet within five frames. Each
    // has the other's layer in its mask and is worth 5, so a payment would show.
    Shoot({.name = "Player shot",
           .hits = MaskOf({"Projectile", "Enemies"}),
           .owner = &player->gameObject(),
           .at = {0, 0},
           .direction = {1, 0},
           .points = 5});
    Shoot({.name = "Enemy shot",
           .hits = MaskOf({"Projectile", "Player"}),
           .owner = enemy,
           .at = {2, 0},
           .direction = {-1, 0},
           .points = 5});
    Run(20);
    EXPECT_EQ(CountNamed("Player shot"), 0);
    EXPECT_EQ(CountNamed("Enemy shot"), 0);
    EXPECT_EQ(audio->Count("Player shot hit nothing"), 1);
    EXPECT_EQ(audio->Count("Enemy shot hit nothing"), 1);
    EXPECT_EQ(audio->Count("Player shot hit enemy"), 0);
    EXPECT_EQ(audio->Count("Enemy shot hit enemy"), 0);
    EXPECT_EQ(CountNamed("Player shot end"), 1);
    EXPECT_EQ(CountNamed("Enemy shot end"), 1);
    EXPECT_EQ(gm->Point, 0);
    EXPECT_TRUE(FloatingTexts().empty());
}

TEST_F(ProjectileTest, ShootingOneDownPaysOnlyForAShotFiredByThePlayer) {
    GameObject* enemy = Box("Enemy", {0, 50}, "Enemies");
    // These two exist only to be named as instigators. They stand still, far above the targets at
    // y 0, and have to survive all the rows.
    SimpleProjectile* playerShot =
        Shoot({.name = "Player shot", .owner = &player->gameObject(), .at = {0, 40}, .speed = 0});
    SimpleProjectile* enemyShot =
        Shoot({.name = "Enemy shot", .owner = enemy, .at = {0, 45}, .speed = 0});
    struct Case {
        const char* name;
        GameObject* instigator;
        int worth;
        int paid;
    };
    // Payment needs both a shot owned by the player and a worth above 0. The player itself as
    // instigator is not a shot, so its melee hit earns nothing.
    const Case cases[] = {
        {"a shot fired by the player", &playerShot->gameObject(), 5, 5},
        {"a shot fired by an enemy", &enemyShot->gameObject(), 5, 0},
        {"the player's melee attack", &player->gameObject(), 5, 0},
        {"no instigator", nullptr, 5, 0},
        {"a shot worth nothing", &playerShot->gameObject(), 0, 0},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 10;
        audio->played.clear();
        const int pointsBefore = gm->Point;
        const std::size_t textsBefore = FloatingTexts().size();
        SimpleProjectile* target =
            Shoot({.name = "Target", .at = {x, 0}, .speed = 0, .points = c.worth});
        GameObject* targetObject = &target->gameObject();
        // Called directly instead of by a collision, so the instigator is the only thing that
        // differs between rows, apart from the worth.
        target->TakeDamage(1, {3, 3}, c.instigator);
        Run(1);
        EXPECT_TRUE(Gone(targetObject));
        // The target ends the same way in every row; who shot it down affects only the payment.
        EXPECT_EQ(audio->Count("Target hit nothing"), 1);
        EXPECT_EQ(gm->Point - pointsBefore, c.paid);
        auto texts = FloatingTexts();
        if (c.paid) {
            ASSERT_EQ(texts.size(), textsBefore + 1);
            EXPECT_EQ(texts.back().first, "+5");
            EXPECT_EQ(texts.back().second, kGold);
        } else {
            EXPECT_EQ(texts.size(), textsBefore);
        }
    }
    EXPECT_EQ(CountNamed("Target end"), 5);
}

TEST_F(ProjectileTest, TimeToLiveCountsDownEveryFrameAndZeroEndsItInItsFirstFrame) {
    struct Case {
        float timeToLive;
        float flown;  // at 0.2 units per frame
    };
    // Time is taken off before the move, 0.02 s a frame. 0.03 leaves 0.01 and one move of 0.2,
    // then drops below zero and ends. 0.05 leaves 0.03 and 0.01, two moves, and ends in the third
    // frame.
    const Case cases[] = {{0, 0}, {0.03f, 0.2f}, {0.05f, 0.4f}};
    float y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeToLive);
        y += 10;
        audio->played.clear();
        SimpleProjectile* shot = Shoot({.at = {0, y}, .timeToLive = c.timeToLive});
        GameObject* o = &shot->gameObject();
        Run(1);  // joins
        // A shot does not move in the frame it ends, so the last place seen is where it ended.
        float lastX = 0;
        // Gone is asked before the position is read, because the shot may not be touched once it
        // has ended. The limit of 10 frames keeps a shot that never ends from hanging the test.
        for (int frames = 0; !Gone(o) && frames < 10; ++frames) {
            lastX = shot->transform().position().x;
            Run(1);
        }
        EXPECT_TRUE(Gone(o));
        EXPECT_NEAR(lastX, c.flown, 1e-4);
        EXPECT_TRUE(audio->played.empty()) << "running out of time is silent";
    }
    EXPECT_EQ(CountNamed("Shot end"), 3);
}

TEST_F(ProjectileTest, AShotThatHasEndedNeitherHitsNorPaysAgainBeforeItIsGone) {
    // Two targets side by side inside the shot's reach in one step.
    DamageSpy* a = Target("A", {0.3f, 0}, "Enemies");
    // On the other side of the launch point, so the motionless shot touches both targets at once.
    DamageSpy* b = Target("B", {-0.3f, 0}, "Enemies");
    Shoot({.hits = MaskOf({"Enemies"}), .speed = 0});
    Run(2);
    // The sum is checked because it does not matter which target is reached first, only that the
    // other is spared.
    EXPECT_EQ(a->blows.size() + b->blows.size(), 1u);
    EXPECT_EQ(audio->Count("Shot hit enemy"), 1);
    EXPECT_EQ(CountNamed("Shot end"), 1);
}

}  // namespace
}  // namespace kelp::testing
