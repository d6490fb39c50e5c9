// Coins, skill-shot boxes, hearts and point items: what each pays and shows, who may collect
// them, which of them come back when the player respawns, and items thrown out during play.
#include <functional>

#include "game/objects/coin.h"
#include "game/objects/give_bullet.h"
#include "game/objects/give_health.h"
#include "game/objects/item_add_point.h"
#include "game/objects/spawn_item.h"
#include "pickups_fixture.h"

namespace kelp::testing {
namespace {

// Lets a hand-moved probe player touch pickups and compares what changes: counters, health,
// floating texts, sounds and whether the pickup is still switched on. Tables of cases build the
// pickups, one with exact payouts, one with the four kinds set up alike and one for respawns. The
// tests place objects, let them start, note the counters and only then touch. In the respawn tests
// the order matters, since the level start registers just the listeners that exist at that moment.
// Items thrown out during play are checked for their launch velocity and their timed removal.
void ExpectTexts(const std::vector<Shown>& got, const std::vector<Shown>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_NEAR(got[i].color.r, want[i].color.r, 1e-6);
        EXPECT_NEAR(got[i].color.g, want[i].color.g, 1e-6);
        EXPECT_NEAR(got[i].color.b, want[i].color.b, 1e-6);
        EXPECT_NEAR(got[i].color.a, want[i].color.a, 1e-6);
        EXPECT_NEAR(got[i].at.x, want[i].at.x, 1e-5);
        EXPECT_NEAR(got[i].at.y, want[i].at.y, 1e-5);
    }
}

// --- what each pickup pays ---------------------------------------------------------------

struct PayoutCase {
    // Becomes part of the test's name through the generator below, so it must be unique and hold
    // no spaces.
    const char* name;
    /// Puts the pickup on `o`, with `clip` as its sound.
    std::function<void(GameObject& o, const AudioClipRef& clip)> make;
    // The first three are gains over the counters before the touch. Health is the probe's value
    // afterwards: it starts at 2 of at most 5, so 2 means unchanged.
    int coins, points, bullets, health;
    std::vector<Shown> texts;  // the pickup stands at (2, 1); the probe's box is centred on it
    float volume;
};

// A coin's two texts stand apart: with the pickup at (2, 1), the points appear in white right
// there and the coins in gold one unit right and up, at (3, 2).
const PayoutCase kPayouts[] = {
    {"CoinWithDefaults",
     [](GameObject& o, const AudioClipRef& clip) { o.AddComponent<Coin>()->sound = clip; },
     1,
     25,
     0,
     2,
     {{"25", kWhite, {2, 1}}, {"+1", kGold, {3, 2}}},
     0.5f},
    {"CoinWithItsOwnValues",
     [](GameObject& o, const AudioClipRef& clip) {
         auto* c = o.AddComponent<Coin>();
         c->coinToAdd = 5;
         c->pointToAdd = 40;
         c->sound = clip;
         c->soundVolume = 0.8f;
     },
     5,
     40,
     0,
     2,
     {{"40", kWhite, {2, 1}}, {"+5", kGold, {3, 2}}},
     0.8f},
    {"CoinWorthNoPointsShowsNothing",
     [](GameObject& o, const AudioClipRef& clip) {
         auto* c = o.AddComponent<Coin>();
         c->coinToAdd = 3;
         // Zero points suppress both texts, even the one for coins, although the 3 coins are still
         // added.
         c->pointToAdd = 0;
         c->sound = clip;
     },
     3,
     0,
     0,
     2,
     {},
     0.5f},
    {"SkillShotsWithDefaults",
     [](GameObject& o, const AudioClipRef& clip) { o.AddComponent<GiveBullet>()->sound = clip; },
     0,
     5,
     1,
     2,
     {},
     0.5f},
    {"SkillShotBox",
     [](GameObject& o, const AudioClipRef& clip) {
         // Shot boxes show no text at all, not even in the case above, where the defaults pay 5
         // points.
         auto* g = o.AddComponent<GiveBullet>();
         g->bulletToAdd = 3;
         g->pointToAdd = 0;
         g->sound = clip;
         g->soundVolume = 0.25f;
     },
     0,
     0,
     3,
     2,
     {},
     0.25f},
    {"Heart",  // the player shows its own text, at its feet
     [](GameObject& o, const AudioClipRef& clip) {
         auto* g = o.AddComponent<GiveHealth>();
         // Health goes from 2 to 4. The touch puts the middle of the 0.9 tall probe at height 1,
         // so its feet, and the text, are at 1 - 0.45 = 0.55.
         g->healthToGive = 2;
         g->soundEffect = clip;
     },
     0,
     0,
     0,
     4,
     {{"+2", kRed, {2, 0.55f}}},
     0.5f},
    {"HeartBeyondFullHealthStopsAtTheMaximum",
     [](GameObject& o, const AudioClipRef& clip) {
         auto* g = o.AddComponent<GiveHealth>();
         // 2 + 9 would be 11, so Health stops at the maximum of 5, yet the text still shows the
         // full +9.
         g->healthToGive = 9;
         g->soundEffect = clip;
         g->soundEffectVolume = 0.7f;
     },
     0,
     0,
     0,
     5,
     {{"+9", kRed, {2, 0.55f}}},
     0.7f},
    {"Gem",
     [](GameObject& o, const AudioClipRef& clip) {
         auto* g = o.AddComponent<ItemAddPoint>();
         g->pointToAdd = 50;
         g->soundEffect = clip;
     },
     0,
     50,
     0,
     2,
     {{"+50", kWhite, {2, 1}}},
     0.5f},
    {"GemWorthNothingStillShowsPlusZero",
     [](GameObject& o, const AudioClipRef& clip) {
         auto* g = o.AddComponent<ItemAddPoint>();
         // The points are left at their default, which pays 0. Unlike a coin worth no points, this
         // item shows its text all the same.
         g->soundEffect = clip;
     },
     0,
     0,
     0,
     2,
     {{"+0", kWhite, {2, 1}}},
     0.5f},
};

class PickupPayoutTest : public PickupsTest, public ::testing::WithParamInterface<PayoutCase> {};

TEST_P(PickupPayoutTest, PaysShowsPlaysItsSoundAndSwitchesOff) {
    const PayoutCase& c = GetParam();
    GameObject* o = Trigger("Pickup", {2, 1});
    c.make(*o, Clip("pickup sound"));
    Settle();
    // The baseline is taken after the settling frames, so that only the touch can account for the
    // differences below.
    const int coins = gm->Coin, points = gm->Point, bullets = gm->Bullet;

    Touch(o);

    EXPECT_EQ(gm->Coin - coins, c.coins);
    EXPECT_EQ(gm->Point - points, c.points);
    EXPECT_EQ(gm->Bullet - bullets, c.bullets);
    EXPECT_EQ(probe->Health, c.health);
    ExpectTexts(FloatingTexts(), c.texts);
    EXPECT_EQ(Sounds("pickup sound"), 1);
    EXPECT_FLOAT_EQ(VolumeOf("pickup sound"), c.volume);
    EXPECT_FALSE(o->activeSelf()) << "collected";

    // The pickup is switched off but still exists, so a second touch at the same spot must change
    // neither the counters nor the number of sounds.
    Touch(o);
    EXPECT_EQ(gm->Coin - coins, c.coins) << "a collected pickup pays nothing more";
    EXPECT_EQ(gm->Point - points, c.points);
    EXPECT_EQ(Sounds("pickup sound"), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PickupPayoutTest, ::testing::ValuesIn(kPayouts),
                         [](const ::testing::TestParamInfo<PayoutCase>& i) {
                             return std::string(i.param.name);
                         });

// --- the four kinds side by side --------------------------------------------------------

struct Kind {
    const char* name;
    std::function<Component*(GameObject& o, TemplateRef effect)> make;
    // True where the effect takes over the pickup's rotation, false where it appears unrotated.
    bool keepsRotation;
};

// ItemAddPoint takes its effect in PointEffect, the other three in Effect; make hides that
// difference from the tests.
const Kind kKinds[] = {
    {"Coin",
     [](GameObject& o, TemplateRef e) {
         auto* c = o.AddComponent<Coin>();
         c->Effect = e;
         return c;
     },
     true},
    {"GiveBullet",
     [](GameObject& o, TemplateRef e) {
         auto* c = o.AddComponent<GiveBullet>();
         c->Effect = e;
         return c;
     },
     true},
    {"GiveHealth",
     [](GameObject& o, TemplateRef e) {
         auto* c = o.AddComponent<GiveHealth>();
         c->Effect = e;
         c->healthToGive = 1;
         return c;
     },
     false},
    {"ItemAddPoint",
     [](GameObject& o, TemplateRef e) {
         auto* c = o.AddComponent<ItemAddPoint>();
         c->PointEffect = e;
         c->pointToAdd = 10;
         return c;
     },
     false},
};

TEST_F(PickupsTest, EnemiesShotsAndBodiesWithoutAPlayerCollectNothing) {
    std::vector<GameObject*> pickups;
    // Three units keep the pickups apart: the widest passer reaches 0.5 from its centre and a
    // pickup 0.35, so no passer meets two at once.
    float x = 0;
    for (const Kind& k : kKinds) {
        GameObject* o = Trigger(k.name, {x, 1});
        // Each kind has an effect with its own name, so that the count further down can tell that
        // none was spawned.
        k.make(*o, Marker(std::string(k.name) + " effect"));
        pickups.push_back(o);
        x += 3;
    }
    GameObject* enemy = Box("Enemy", kAway, "Enemies");
    enemy->AddComponent<DamageSpy>();
    GameObject* shot = Trigger("Shot", kAway, "Projectile", 0.1f);
    // Shares the player's layer but has no Player component, so a check of the layer alone would
    // wrongly let it collect.
    GameObject* stranger = Box("Player-layer crate", kAway, "Player");
    Settle();
    const int coins = gm->Coin, points = gm->Point, bullets = gm->Bullet, health = probe->Health;

    for (GameObject* passer : {enemy, shot, stranger}) {
        for (GameObject* p : pickups) {
            Place(passer, At(p));
            Run(1);
        }
        // Each passer leaves before the next one comes, so that two of them never stand on the
        // pickups together.
        Place(passer, kAway);
        Run(1);
    }
    for (GameObject* p : pickups) EXPECT_TRUE(p->activeSelf()) << p->name;
    EXPECT_EQ(gm->Coin, coins);
    EXPECT_EQ(gm->Point, points);
    EXPECT_EQ(gm->Bullet, bullets);
    EXPECT_EQ(probe->Health, health);
    EXPECT_TRUE(audio->played.empty());
    EXPECT_TRUE(FloatingTexts().empty());
    for (const Kind& k : kKinds) EXPECT_EQ(CountNamed(std::string(k.name) + " effect"), 0);

    // The counter-check: the same pickups do work for the player, so the silence above came from
    // who touched them and not from a faulty setup.
    for (GameObject* p : pickups) Touch(p);
    for (GameObject* p : pickups)
        EXPECT_FALSE(p->activeSelf()) << p->name << " is collected by the player";
}

TEST_F(PickupsTest, EffectAppearsAtThePickupCoinsAndShotBoxesKeepTheirTurn) {
    float x = 0;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const std::string effect = std::string(k.name) + " effect";
        GameObject* o = Trigger(k.name, {x, 1});
        // A turn other than zero is needed to tell an effect that copies the rotation from one
        // that ignores it.
        o->transform().SetRotation(30);
        k.make(*o, Marker(effect));
        Settle();
        Touch(o);
        std::vector<GameObject*> spawned = Named(effect);
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(At(spawned[0]), (Vec2{x, 1}));
        EXPECT_FLOAT_EQ(spawned[0]->transform().rotation(), k.keepsRotation ? 30.0f : 0.0f);
        x += 3;
    }
}

TEST_F(PickupsTest, AMissingEffectOrSoundIsSkipped) {
    float x = 0;
    for (const Kind& k : kKinds) {
        GameObject* o = Trigger(k.name, {x, 1});
        // The effect is null here, and make never sets a sound, so both are missing at once.
        k.make(*o, nullptr);
        Settle();
        Touch(o);
        EXPECT_FALSE(o->activeSelf()) << k.name;
        x += 3;
    }
    EXPECT_EQ(ErrorCount(), 0);
}

// --- respawn ----------------------------------------------------------------------------

struct RespawnCase {
    const char* name;
    std::function<void(GameObject& o, bool respawns)> make;
    // Handed to make as the component's flag; comesBack is the result expected from it.
    bool isRespawnCheckPoint;
    bool comesBack;
};

// Three kinds appear with the flag on and off. ItemAddPoint gets no flag, since its make ignores
// the argument, and is expected back regardless.
const RespawnCase kRespawns[] = {
    {"Coin", [](GameObject& o, bool r) { o.AddComponent<Coin>()->isRespawnCheckPoint = r; }, true,
     true},
    {"Coin kept", [](GameObject& o, bool r) { o.AddComponent<Coin>()->isRespawnCheckPoint = r; },
     false, false},
    {"GiveBullet",
     [](GameObject& o, bool r) { o.AddComponent<GiveBullet>()->isRespawnCheckPoint = r; }, true,
     true},
    {"GiveBullet kept",
     [](GameObject& o, bool r) { o.AddComponent<GiveBullet>()->isRespawnCheckPoint = r; }, false,
     false},
    {"GiveHealth",
     [](GameObject& o, bool r) { o.AddComponent<GiveHealth>()->isRespawnCheckPoint = r; }, true,
     true},
    {"GiveHealth kept",
     [](GameObject& o, bool r) { o.AddComponent<GiveHealth>()->isRespawnCheckPoint = r; }, false,
     false},
    {"ItemAddPoint", [](GameObject& o, bool) { o.AddComponent<ItemAddPoint>(); }, false, true},
};

TEST_F(PickupsTest, PickupsComeBackOnARespawnAtTheirCheckpointWhereConfigured) {
    std::vector<GameObject*> placed;
    float x = 0;
    for (const RespawnCase& c : kRespawns) {
        GameObject* o = Trigger(c.name, {x, 1});
        c.make(*o, c.isRespawnCheckPoint);
        placed.push_back(o);
        x += 3;
    }
    GameObject* untouched = Trigger("Untouched coin", {x, 1});
    untouched->AddComponent<Coin>();
    StartLevel();
    // All seven placed pickups and the untouched coin are registered, 8 in all. Those that stay
    // away are listeners too; they just do not switch themselves on again.
    ASSERT_EQ(checkpoint->listListener.size(), placed.size() + 1);

    for (GameObject* o : placed) Touch(o);
    for (GameObject* o : placed) ASSERT_FALSE(o->activeSelf());
    Respawn();

    // The objects were added in table order, so one index serves both lists.
    for (std::size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i]->activeSelf(), kRespawns[i].comesBack) << kRespawns[i].name;
    EXPECT_TRUE(untouched->activeSelf()) << "switching on what is on changes nothing";
}

TEST_F(PickupsTest, ACoinTakenAgainAfterARespawnIsNotCountedTwice) {
    GameObject* o = Trigger("Coin", {2, 1});
    o->AddComponent<Coin>();
    StartLevel();
    const int coins = gm->Coin, points = gm->Point;
    Touch(o);
    ASSERT_EQ(gm->Coin, coins + 1);
    Respawn();
    ASSERT_TRUE(o->activeSelf());
    Touch(o);
    // After two touches the totals are those of a single coin: 1 coin and 25 points, not 2 and 50.
    EXPECT_EQ(gm->Coin, coins + 1);
    EXPECT_EQ(gm->Point, points + 25);
}

// --- items thrown out during play ---------------------------------------------------------

class SpawnItemTest : public PickupsTest {
  protected:
    /// A weightless item, so that its velocity stays what it was given.
    SpawnItem* MakeItem(Vec2 min, Vec2 max) {
        GameObject* o = Trigger("Item", {0, 5});
        auto* rb = o->AddComponent<Rigidbody2D>();
        rb->gravityScale = 0;
        auto* s = o->AddComponent<SpawnItem>();
        s->minForce = min;
        s->maxForce = max;
        return s;
    }
};

TEST_F(SpawnItemTest, EqualBoundsGiveExactlyThatVelocityAndTheItemGoesFiveSecondsAfterItsStart) {
    SpawnItem* s = MakeItem({3, 8}, {3, 8});
    // Watches the object without keeping a pointer that would dangle after the removal.
    Ref<GameObject> item(&s->gameObject());
    Settle();  // its start: launched, removal booked
    ASSERT_NE(s->rig, nullptr);
    // With the lower and upper bounds equal, the random draw has only one possible result.
    EXPECT_EQ(s->rig->velocity, (Vec2{3, 8}));
    // 5 s at 0.02 s a frame are 250 frames, so after 249 the item must still be there.
    Run(249);
    EXPECT_TRUE(item);
    // Game time adds up frames of the float 0.02, a hair under 0.02 s: 5 s come one frame late.
    Run(2);
    EXPECT_FALSE(item) << "removed 5 s after its start";
}

TEST_F(SpawnItemTest, DrawsXThenYFromTheGameplayStreamWithinTheBounds) {
    const Vec2 min{-2, 5}, max{2, 9};
    for (uint64_t seed : {1u, 2u, 77u}) {
        SCOPED_TRACE(seed);
        SeedRandom(*engine, seed);
        // A separate copy of the stream, taken right after seeding. Drawing from it predicts the
        // item's values without using up the numbers the item itself will draw.
        RandomStream expected = GameplayRandom(*engine);
        // The order counts: drawing y first would give each axis the other's number from the
        // stream.
        const float x = expected.Range(min.x, max.x);
        const float y = expected.Range(min.y, max.y);
        SpawnItem* s = MakeItem(min, max);
        Settle();
        EXPECT_EQ(s->rig->velocity, (Vec2{x, y}));
        EXPECT_GE(x, min.x);
        EXPECT_LE(x, max.x);
        EXPECT_GE(y, min.y);
        EXPECT_LE(y, max.y);
    }
}

TEST_F(SpawnItemTest, ACollectedItemIsRemovedOnTimeAndNeverComesBack) {
    // The level starts before the item is made, so the checkpoint's list cannot contain it.
    StartLevel();
    SpawnItem* s = MakeItem({0, 0}, {0, 0});
    s->timeToLive = 2;
    s->gameObject().AddComponent<Coin>();
    Ref<GameObject> item(&s->gameObject());
    Settle();
    Touch(&s->gameObject());
    // Collecting only switches the item off; the object lives on until its time is up.
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->activeSelf());
    Respawn();
    EXPECT_FALSE(item->activeSelf()) << "items made during play belong to no checkpoint";
    // Touch took two frames and Respawn one, so this ends 101 frames after the start: 100 for the
    // 2 s and one for the rounding of game time. The removal comes due although the item is
    // switched off.
    Run(98);  // 2 s after its start
    EXPECT_FALSE(item);
}

}  // namespace
}  // namespace kelp::testing
