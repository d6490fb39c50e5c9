// Contact damage: the rate, the knock-back, the stomp from above.
#include "combat_fixture.h"
#include "game/enemies/give_damage_to_player.h"

namespace kelp::testing {
namespace {

// Places a still player against carriers of GiveDamageToPlayer and reads the outcome from the
// player's health and velocity. Each frame is one physics step of 0.02 s unless a test changes the
// frame length, so frame counts stand for exact times. A test builds a carrier, puts the player in
// contact, and runs frames until something changes or for a fixed span. The contact either hurts
// and throws the player, or, as a stomp from above, bounces it and strikes the carrier instead.
class ContactDamageTest : public CombatTest {
  protected:
    void SetUp() override {
        CombatTest::SetUp();
        Run(15);  // past the first rateDamage of game time: the last-hit time starts at 0
    }
    /// A carrier at `at` with a 1 x 1 trigger.
    GiveDamageToPlayer* Carrier(Vec2 at, int damage = 1, bool damageable = false) {
        GameObject* o = engine->CreateObject("Carrier");
        o->layer = LayerOf("Enemies");
        Place(o, at);
        auto* box = o->AddComponent<BoxCollider2D>();
        box->isTrigger = true;
        // Points to the latest damageable carrier and is not cleared for others, so a test that
        // mixes both kinds resets it first.
        if (damageable) spy = o->AddComponent<DamageSpy>();
        auto* g = o->AddComponent<GiveDamageToPlayer>();
        g->DamageToPlayer = damage;
        return g;
    }
    void PlacePlayer(Vec2 at, Vec2 velocity = {}) {
        Place(&player->gameObject(), at);
        // With the player's own frame logic off, this velocity stays until a contact changes it.
        player->SetForce(velocity);
    }
    /// Runs until the player's health or velocity changes (at most `limit` frames); the frames run.
    int RunUntilTouched(int limit = 5) {
        const int health = player->Health;
        const Vec3 v = player->velocity;
        int n = 0;
        // Velocity is watched as well because a stomp leaves health alone. Reaching the limit is
        // no failure by itself; the caller's expectations have to notice it.
        while (n < limit && player->Health == health && player->velocity == v) {
            Run(1);
            ++n;
        }
        return n;
    }
    Vec2 Velocity() const { return player->velocity.xy(); }

    DamageSpy* spy = nullptr;
};

TEST_F(ContactDamageTest, HurtsAPlayerWhoStaysAtMostEveryRateDamage) {
    GiveDamageToPlayer* g = Carrier({0, 0});
    // The hit frames expected below rest on this default: 0.2 s is 10 steps of 0.02 s.
    ASSERT_EQ(g->rateDamage, 0.2f);
    PlacePlayer({0.6f, -0.2f});
    std::vector<int> hitFrames;
    int health = player->Health;
    // Frames 0 to 60: the sixth hit falls on 51, and a seventh would come on 61, just outside.
    for (int frame = 0; frame < 61; ++frame) {
        Run(1);
        if (player->Health != health) {
            EXPECT_EQ(health - player->Health, 1);
            hitFrames.push_back(frame);
            health = player->Health;
        }
    }
    // Stays come from the step after the entry; then one hit every 0.2 s (10 steps).
    EXPECT_EQ(hitFrames, (std::vector<int>{1, 11, 21, 31, 41, 51}));
}

TEST_F(ContactDamageTest, ThrowsThePlayerAwayAndReversesItsVerticalMotion) {
    struct Case {
        const char* name;
        Vec2 offset;  // of the player from the carrier
        Vec2 velocity;
        Vec2 expected;
    };
    // The expected values fit a sideways speed held between 10 and 15, pointing away from the
    // carrier, and a vertical speed held between 5 and 15, reversed. For "fast and falling", 20 is
    // cut to 15 and -3 becomes 5; at rest the vertical result is -5.
    const Case cases[] = {
        {"at rest on the right", {0.6f, -0.2f}, {0, 0}, {10, -5}},
        {"at rest on the left", {-0.6f, -0.2f}, {0, 0}, {-10, -5}},
        {"straight below counts as the right", {0, -0.6f}, {0, 0}, {10, -5}},
        {"fast and falling", {0.6f, -0.2f}, {-20, -3}, {15, 5}},
        {"between the limits and rising", {-0.6f, -0.2f}, {12, 8}, {-12, -8}},
        {"falling too fast", {0.6f, -0.2f}, {0, -30}, {10, 15}},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier carriers stay in the level, so each case gets a spot 10 units further on and
        // touches only its own.
        x += 10;
        Carrier({x, 0}, 2);
        const int health = player->Health;
        PlacePlayer(Vec2{x, 0} + c.offset, c.velocity);
        RunUntilTouched();
        EXPECT_EQ(Velocity(), c.expected);
        EXPECT_EQ(player->Health, health - 2);
    }
}

TEST_F(ContactDamageTest, ACarrierWithoutDamageNeitherHurtsNorPushes) {
    Carrier({0, 0}, 0);
    PlacePlayer({0.6f, -0.2f}, {1, 2});
    // Twenty steps are 0.4 s, long enough for more than one hit if the carrier dealt any.
    Run(20);
    EXPECT_EQ(player->Health, player->maxHealth);
    EXPECT_EQ(Velocity(), (Vec2{1, 2}));
}

TEST_F(ContactDamageTest, AStompNeedsThePlayerStrictlyAboveTheCarriersPivot) {
    struct Case {
        const char* name;
        bool canBeKillOnHead;
        bool damageable;
        float dy;  // player pivot above the carrier's
        bool stomp;
    };
    // Level pivots are the boundary and count as an ordinary hit.
    const Case cases[] = {
        {"above, on a carrier that can be hurt", true, true, 0.5f, true},
        {"above, on a carrier that cannot be hurt", true, false, 0.5f, true},
        {"pivots level", true, true, 0, false},
        {"below", true, true, -0.5f, false},
        {"above, stomping switched off", false, true, 0.5f, false},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 10;
        spy = nullptr;
        GiveDamageToPlayer* g = Carrier({x, 0}, 1, c.damageable);
        g->canBeKillOnHead = c.canBeKillOnHead;
        g->damageOnHead = 2;
        g->pushPlayer = {0, 12};
        const int health = player->Health;
        // The small offset to the right gives an ordinary hit a definite direction, so it throws
        // the player to {10, -5}, while a stomp sets exactly pushPlayer.
        PlacePlayer({x + 0.2f, c.dy});
        RunUntilTouched();
        if (c.stomp) {
            EXPECT_EQ(Velocity(), (Vec2{0, 12}));
            EXPECT_EQ(player->Health, health) << "a stomp does not hurt the player";
            // A carrier that cannot be hurt still bounces the player; there is just no blow to
            // check.
            if (spy) {
                ASSERT_EQ(spy->blows.size(), 1u);
                EXPECT_EQ(spy->blows[0].damage, 2);
                EXPECT_EQ(spy->blows[0].force, (Vec2{0, 0}));
                EXPECT_EQ(spy->blows[0].instigator, &g->gameObject());
            }
        } else {
            EXPECT_EQ(Velocity(), (Vec2{10, -5}));
            EXPECT_EQ(player->Health, health - 1);
            if (spy) {
                EXPECT_TRUE(spy->blows.empty());
            }
        }
    }
}

TEST_F(ContactDamageTest, AStompStartsANewInterval) {
    GiveDamageToPlayer* g = Carrier({0, 0}, 1, true);
    g->canBeKillOnHead = true;
    PlacePlayer({0, 0.5f});
    RunUntilTouched();
    ASSERT_EQ(spy->blows.size(), 1u);
    // Moves the player from above to the side, where a contact hurts. The stomp began a 10-step
    // interval, so nine steps pass without harm and the tenth hits.
    PlacePlayer({0.6f, -0.2f});
    Run(9);
    EXPECT_EQ(player->Health, player->maxHealth);
    Run(1);
    EXPECT_EQ(player->Health, player->maxHealth - 1);
}

TEST_F(ContactDamageTest, ACarrierThatGoesOnHittingIsRemovedWithItsEffect) {
    GiveDamageToPlayer* g = Carrier({4, 1});
    g->isDestroyWhenHitPlayer = true;
    g->DestroyFx = Effect("Poof");
    // With no interval every step could hit, so only the removal can keep the loss at one.
    g->rateDamage = 0;
    GameObject* carrier = &g->gameObject();
    PlacePlayer({4.6f, 0.8f});
    Run(10);
    EXPECT_TRUE(Gone(carrier));
    EXPECT_EQ(player->Health, player->maxHealth - 1) << "one hit, then it is gone";
    ASSERT_EQ(CountNamed("Poof"), 1);
    // The effect appears at the carrier's position, not at the player's.
    EXPECT_EQ(engine->Find("Poof")->transform().position(), (Vec3{4, 1, 0}));
}

TEST_F(ContactDamageTest, ACarrierRemovedByAHitDoesNotHitAgainInALaterStepOfTheFrame) {
    // The entry takes the first step and the hit comes in the second, which leaves a third step in
    // the same frame where the carrier must stay harmless.
    engine->time().frameLength = 3 * GameTime::kFixedStep;  // three physics steps a frame
    GiveDamageToPlayer* g = Carrier({0, 0});
    g->isDestroyWhenHitPlayer = true;
    g->DestroyFx = Effect("Poof");
    g->rateDamage = 0;
    PlacePlayer({0.6f, -0.2f});
    Run(3);
    EXPECT_EQ(player->Health, player->maxHealth - 1);
    EXPECT_EQ(CountNamed("Poof"), 1);
}

TEST_F(ContactDamageTest, APlayerWhoIsNotPlayingIsLeftAlone) {
    GiveDamageToPlayer* g = Carrier({0, 0});
    g->canBeKillOnHead = true;
    player->isPlaying = false;
    PlacePlayer({0.6f, -0.2f}, {1, 1});
    Run(20);
    EXPECT_EQ(player->Health, player->maxHealth);
    EXPECT_EQ(Velocity(), (Vec2{1, 1}));
    // Still at its starting value, so the contact was passed over before any interval began.
    EXPECT_EQ(g->nextDamage, 0) << "no hit, so no new interval";
}

}  // namespace
}  // namespace kelp::testing
