// Shots that fly to a point, and the spawner that fires them.
#include <cmath>

#include "combat_fixture.h"
#include "game/enemies/pathed_projectile.h"
#include "game/enemies/pathed_projectile_spawner.h"

namespace kelp::testing {
namespace {

// Sends bolts towards destination objects and checks their flight, their arrival, how they are
// shot down and the spawner that fires them. Bolt() builds a projectile by hand with a named end
// effect and sound, so a test can tell how it ended by counting those names. Tests that are about
// distance or damage use a speed of 0 to hold the bolt still. The spawner tests reuse these
// helpers but fire from a template, on a quarter-second clock that makes shot times comparable.
class PathedProjectileTest : public CombatTest {
  protected:
    GameObject* Point(const std::string& name, Vec2 at) {
        GameObject* o = engine->CreateObject(name);
        Place(o, at);
        return o;
    }
    // The fields are filled in before Initalize hands over the destination and speed. The layer
    // matters as well, because the shots fired at bolts are given a mask that holds it. The
    // returned pointer is good only until the bolt ends, so tests keep its object for the Gone
    // check.
    PathedProjectile* Bolt(Vec2 at, GameObject* destination, float speed, bool canBeKill = true) {
        GameObject* o = engine->CreateObject("Bolt");
        o->layer = LayerOf("Projectile");
        Place(o, at);
        auto* c = o->AddComponent<CircleCollider2D>();
        c->radius = 0.2f;
        c->isTrigger = true;
        auto* p = o->AddComponent<PathedProjectile>();
        p->canBeKill = canBeKill;
        p->pointToGivePlayer = 7;
        p->DestroyEffect = Effect("Bolt end");
        p->soundDestroy = Clip("bolt destroyed");
        p->Initalize(destination, speed);
        return p;
    }
};

TEST_F(PathedProjectileTest, FliesStraightToItsDestinationFollowingItAndEndsThereSilently) {
    GameObject* dest = Point("Destination", {3, 0});
    PathedProjectile* bolt = Bolt({0, 0}, dest, 5);  // 0.1 units per frame
    GameObject* o = &bolt->gameObject();
    Run(1);  // joins
    Run(10);
    // Ten frames at 0.1 units each.
    EXPECT_NEAR(bolt->transform().position().x, 1.0f, 1e-4);
    EXPECT_NEAR(bolt->transform().position().y, 0.0f, 1e-4);

    // The new point is straight above the bolt, so five frames should add 0.5 to y and leave x
    // alone. A bolt that kept its first heading would be at x 1.5.
    Place(dest, {1, 2});
    Run(5);
    EXPECT_NEAR(bolt->transform().position().x, 1.0f, 1e-4);
    EXPECT_NEAR(bolt->transform().position().y, 0.5f, 1e-4)
        << "it heads for where the point is now";

    // At 0.02 s a frame this is a step of 2 units with only 1.5 left, from y 0.5 to y 2, so a bolt
    // that did not clamp its step would overshoot.
    bolt->_speed = 100;  // more than the way left in one frame: it stops on the point
    Run(1);
    EXPECT_TRUE(Gone(o));
    ASSERT_EQ(CountNamed("Bolt end"), 1);
    Vec3 at = engine->Find("Bolt end")->transform().position();
    EXPECT_NEAR(at.x, 1, 1e-5);
    EXPECT_NEAR(at.y, 2, 1e-5);
    // The bolt does have a destroy sound, so silence here shows that arriving is not treated as
    // being shot down, although both leave the end effect.
    EXPECT_TRUE(audio->played.empty());
}

TEST_F(PathedProjectileTest, ArrivesWithinATenthOfAUnit) {
    struct Case {
        float distance;
        bool arrives;
    };
    // With a speed of 0 the starting gap never closes, so the arrival distance alone decides. The
    // gap lies along x, while y, at 9 and 11, only keeps the two cases apart.
    for (Case c : {Case{0.09f, true}, Case{0.11f, false}}) {
        SCOPED_TRACE(c.distance);
        PathedProjectile* bolt =
            Bolt({0, c.distance * 100}, Point("Destination", {c.distance, c.distance * 100}), 0);
        GameObject* o = &bolt->gameObject();
        Run(3);
        EXPECT_EQ(Gone(o), c.arrives);
    }
}

TEST_F(PathedProjectileTest, ShotDownOnlyWhenItCanBeKilledAndPaidOnlyToThePlayersShot) {
    // Lends its ownership to the enemy's shot and stands at y 80, far from the rows at 10, 20 and
    // 30.
    GameObject* enemy = Box("Enemy", {0, 80}, "Enemies");
    struct Case {
        const char* name;
        bool canBeKill;
        bool byPlayer;
        bool destroyed;
        int paid;
    };
    const Case cases[] = {
        {"the player's shot", true, true, true, 7},
        {"an enemy's shot", true, false, true, 0},
        {"a bolt that cannot be killed", false, true, false, 0},
    };
    float y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        y += 10;
        audio->played.clear();
        // Points and floating texts add up over the rows, so each row compares against the values
        // it started with.
        const int pointsBefore = gm->Point;
        const std::size_t textsBefore = FloatingTexts().size();
        PathedProjectile* bolt = Bolt({3, y}, Point("Far", {100, y}), 0, c.canBeKill);
        GameObject* boltObject = &bolt->gameObject();
        Shoot({.hits = MaskOf({"Projectile"}),
               .owner = c.byPlayer ? &player->gameObject() : enemy,
               .at = {0, y}});
        // A shot covers 0.2 units a frame, so 30 frames carry it up to 6 units, well past the bolt
        // at 3.
        Run(30);

        EXPECT_EQ(audio->Count("Shot hit enemy"), 1) << "the shot ends on the bolt either way";
        EXPECT_EQ(Gone(boltObject), c.destroyed);
        EXPECT_EQ(audio->Count("bolt destroyed"), c.destroyed ? 1 : 0);
        EXPECT_EQ(gm->Point - pointsBefore, c.paid);
        auto texts = FloatingTexts();
        if (c.paid) {
            ASSERT_EQ(texts.size(), textsBefore + 1);
            EXPECT_EQ(texts.back().first, "+7");
            EXPECT_EQ(texts.back().second, kGold);
        } else {
            EXPECT_EQ(texts.size(), textsBefore);
        }
    }
    // One for each of the two destroyed bolts; the one that cannot be killed leaves none.
    EXPECT_EQ(CountNamed("Bolt end"), 2);
}

TEST_F(PathedProjectileTest, TwoHitsInOneFramePayOnce) {
    PathedProjectile* bolt = Bolt({0, 0}, Point("Far", {100, 0}), 0);
    // Stands still 30 units away and never touches the bolt. It is there only to be named as an
    // instigator owned by the player.
    SimpleProjectile* shot = Shoot({.owner = &player->gameObject(), .at = {0, 30}, .speed = 0});
    // Both calls come before a frame runs, so the bolt object may still be there for the second
    // one. It has to remember that it has ended, or it would pay 14.
    bolt->TakeDamage(1, {}, &shot->gameObject());
    bolt->TakeDamage(1, {}, &shot->gameObject());
    Run(1);
    EXPECT_EQ(gm->Point, 7);
    EXPECT_EQ(audio->Count("bolt destroyed"), 1);
    EXPECT_EQ(CountNamed("Bolt end"), 1);
}

class SpawnerTest : public PathedProjectileTest {
  protected:
    void SetUp() override {
        PathedProjectileTest::SetUp();
        engine->time().frameLength = 0.25f;  // exact in binary: shot times land on frames
        engine->templates().Add("Bolt", {{"name", "Bolt"},
                                         {"layer", "Projectile"},
                                         {"components", {{{"type", "PathedProjectile"}}}}});
        // At the spawner's own height, so shots fly level, and 98 units away. At speed 4 that
        // takes 24.5 s, longer than these tests run, so no shot arrives and drops out of the
        // count.
        destination = Point("Destination", {100, 3});
        GameObject* o = engine->CreateObject("Spawner");
        Place(o, {2, 3});
        spawner = o->AddComponent<PathedProjectileSpawner>();
        spawner->Destination = destination;
        spawner->Projectile = engine->templates().Get("Bolt");
        spawner->SpawnEffect = Effect("Muzzle flash");
        spawner->spawnSound = Clip("spawn");
        spawner->speed = 4;
        spawner->fireRate = 1;
        Run(2);  // joins, then starts
        // Taken right after the frame in which the spawner starts; the shot times are measured
        // from here.
        startTime = engine->time().time;
    }
    // Counts living projectiles, which equals the shots fired only as long as none has ended.
    int Shots() const {
        return static_cast<int>(engine->FindObjectsOfType<PathedProjectile>().size());
    }
    /// Game times of the shots fired while running `frames` frames.
    std::vector<double> ShotTimes(int frames) {
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) {
            int before = Shots();
            Run(1);
            // Frames are a quarter second apart; rounding hides the last bits of the sums.
            const double t = std::round((engine->time().time - startTime) * 4) / 4;
            // Adds one entry per new projectile, so two shots in the same frame would show up as a
            // repeated time.
            for (int k = before; k < Shots(); ++k) times.push_back(t);
        }
        return times;
    }

    GameObject* destination = nullptr;
    PathedProjectileSpawner* spawner = nullptr;
    double startTime = 0;
};

TEST_F(SpawnerTest, FiresEveryFireRateFromItsStartAndHandsOverDestinationAndSpeed) {
    // The timer begins at the start time itself, so the first shot comes one full fireRate later,
    // at 1 and not at 0.
    EXPECT_NEAR(spawner->nextFireRate, startTime, 1e-6);
    Play();
    // Thirteen frames reach 3.25 s, just past the third shot and short of the fourth.
    EXPECT_EQ(ShotTimes(13), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(CountNamed("Muzzle flash"), 3);
    EXPECT_EQ(audio->Count("spawn"), 3);
    for (PathedProjectile* p : engine->FindObjectsOfType<PathedProjectile>()) {
        EXPECT_EQ(p->_destination.get(), destination);
        EXPECT_EQ(p->_speed, 4);
        EXPECT_EQ(p->transform().position().y, 3) << "fired from the spawner, flying level";
    }
}

TEST_F(SpawnerTest, HoldsFireOutsidePlayButTheTimeStillCounts) {
    EXPECT_TRUE(ShotTimes(12).empty()) << "not in play";
    Play();
    // Three seconds have passed: one shot at once (never more than one a frame), then the rate.
    EXPECT_EQ(ShotTimes(8), (std::vector<double>{3.25, 4.25}));
    // The last shot was at 4.25, so others would fall due at 5.25 and 6.25 within the next 8
    // frames, which end at 7. Only the state holds them back.
    gm->State = GameManager::GameState::Dead;
    EXPECT_TRUE(ShotTimes(8).empty());
}

}  // namespace
}  // namespace kelp::testing
