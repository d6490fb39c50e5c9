// What a hit costs a boss, whatever hurt it, and what its death does: the bar, the colliders,
// the body, the level won exactly once.
#include "boss_level.h"

#include <functional>
#include <limits>

namespace kelp::testing {
namespace {

// Drives three kinds of boss from full health to death and checks what each blow costs and what
// the death changes. A table of boss kinds hides the concrete classes, so one test body can build
// a boss and read its health, death flag and bar through plain functions. Blows go in through
// ICanTakeDamage, and the results are read back from the boss, its bar, its colliders and the game
// manager. The tests that loop over the table rebuild the level for each kind, and start it with
// StartBossLevel and Play before the first blow.
class BossDamageTest : public BossLevel {};

TEST(HealthBarEnemyTest, TheFillIsTheHealthLeftWithinZeroAndOne) {
    struct Case {
        float max, current, fill;
    };
    // A max of zero or below has to give 0 without dividing: 10 of 0 would otherwise be infinite.
    // 250 of 100 is 2.5 and is capped at 1. NaN fails every comparison, so it can slip through a
    // plain clamp; it counts as no health.
    const Case cases[] = {
        {100, 100, 1}, {100, 50, 0.5f},
        {100, -5, 0},  {0, 0, 0},
        {0, 10, 0},    {-10, 5, 0},
        {100, 250, 1}, {100, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.max << ", " << c.current);
        EXPECT_EQ(HealthBarEnemy::Fill(c.max, c.current), c.fill);
    }
    SilentAudio* audio = nullptr;
    auto engine = StartHeadlessGame(audio);
    GameObject* o = engine->CreateObject("Bar");
    GameObject* fill = engine->CreateObject("Fill", o);
    auto* bar = o->AddComponent<HealthBarEnemy>();
    // The defaults are equal, so a bar that nobody has set reads as full.
    EXPECT_EQ(bar->maxHealth, 1);
    EXPECT_EQ(bar->currentHealth, 1);
    bar->forceGroundSprite = fill;
    bar->maxHealth = 100;
    bar->currentHealth = 30;
    engine->Frame();
    engine->Frame();
    // 30 of 100 gives 0.3, on x only: the fill shrinks sideways and keeps its height.
    EXPECT_FLOAT_EQ(fill->transform().localScale.x, 0.3f);
    EXPECT_EQ(fill->transform().localScale.y, 1);
}

/// One boss of each kind, seen through what they share.
struct BossKind {
    const char* name;
    // Takes the level as an argument rather than keeping it, so it can be called again after each
    // rebuild.
    std::function<Component*(BossLevel&)> make;
    std::function<float(Component*)> health;
    std::function<bool(Component*)> dead;
    std::function<HealthBarEnemy*(Component*)> bar;
    // True if the dead boss drops: its body stops being kinematic and falls. The others stay
    // kinematic where they died.
    bool falls;
};

// The readers cast a Component down to B without a check, so they may only be given the boss that
// the same entry's make returned.
template <class B>
BossKind Kind(const char* name, std::function<B*(BossLevel&)> make, bool falls) {
    // make is copied into the lambda because the table outlives this call. The readers capture
    // nothing; B alone tells them which class to cast to.
    return {name,
            [make](BossLevel& l) -> Component* { return make(l); },
            [](Component* c) { return static_cast<B*>(c)->health; },
            [](Component* c) { return static_cast<B*>(c)->isDead; },
            [](Component* c) { return static_cast<B*>(c)->HealthBar.get(); },
            falls};
}

// B is spelled out in each entry because it cannot be deduced from a lambda through std::function.
const BossKind kKinds[] = {
    Kind<BOSS_1>(
        "walker",
        [](BossLevel& l) {
            return l.Walker({10, 0});
        },
        false),
    Kind<BOSS_2>(
        "thrower",
        [](BossLevel& l) {
            return l.Thrower({10, 0});
        },
        false),
    Kind<BOSS_3>(
        "flyer",
        [](BossLevel& l) {
            return l.Flyer({10, 4}, {{8, 4}, {12, 4}});
        },
        true),
};

TEST_F(BossDamageTest, EveryHitCostsDamagePerHitAndTheTenthWinsTheLevelOnce) {
    for (const BossKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // The test framework has already run SetUp once and will run TearDown once more after the
        // body. So SetUp must be able to replace an existing level, and TearDown must cope with
        // one that is already gone.
        SetUp();
        Ground("Floor", {10, -0.5f}, {40, 1});
        Component* boss = kind.make(*this);
        // Here the boss is known only as a Component, so the interface is looked up at run time; a
        // kind without it gives null and ends the test.
        auto* target = dynamic_cast<ICanTakeDamage*>(boss);
        ASSERT_NE(target, nullptr);
        GameObject* shot = engine->CreateObject("Shot");
        StartBossLevel();
        Play();
        HealthBarEnemy* bar = kind.bar(boss);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->maxHealth, 100) << "the bar starts at the boss's health";
        EXPECT_EQ(bar->currentHealth, 100);

        // Blows of any size, from the sword, a shot or from above, each cost 10.
        const float damages[] = {1, 10, 50, 1000};
        GameObject* instigators[] = {&player->gameObject(), shot, &boss->gameObject()};
        for (int hit = 1; hit <= 9; ++hit) {
            // Hit 1 uses damage 10 from the shot, hit 3 uses 1000 from the player and still leaves
            // 70. As 4 and 3 share no factor, the nine hits are nine different pairs of damage and
            // instigator.
            target->TakeDamage(damages[hit % 4], {3, 3}, instigators[hit % 3]);
            EXPECT_EQ(kind.health(boss), 100 - 10 * hit);
            EXPECT_EQ(bar->currentHealth, kind.health(boss)) << "the bar follows";
            Run(1);
        }
        // Nine blows leave 100 - 90 = 10, so the boss is still alive and the level not yet won.
        EXPECT_FALSE(kind.dead(boss));
        EXPECT_EQ(Finishes(), 0);
        EXPECT_TRUE(CollidersOn(boss->gameObject()));

        // The tenth kills; a second blow in the same frame finds it dead.
        const Vec3 at = boss->transform().position();
        target->TakeDamage(1000, {}, shot);
        // No frame runs between the two blows, so the death must take effect inside the first
        // call. Otherwise the health would end at -10 or the win be counted twice.
        target->TakeDamage(1, {}, shot);
        EXPECT_TRUE(kind.dead(boss));
        EXPECT_EQ(kind.health(boss), 0);
        EXPECT_EQ(gm->State, GameManager::GameState::Finish) << "in that frame";
        EXPECT_EQ(Finishes(), 1);
        EXPECT_EQ(Played("boss dead"), 1);
        EXPECT_FALSE(bar->gameObject().activeSelf()) << "the bar hides";
        EXPECT_TRUE(CollidersOff(boss->gameObject()));
        target->TakeDamage(10, {}, shot);
        EXPECT_EQ(kind.health(boss), 0) << "later hits are ignored";

        // Gives the flyer time to fall, and a second win time to show up if the death were handled
        // again in a later frame.
        RunSeconds(1);
        EXPECT_EQ(Finishes(), 1);
        Rigidbody2D* body = BodyOf(*boss);
        if (kind.falls) {
            EXPECT_FALSE(body->isKinematic);
            EXPECT_LT(boss->transform().position().y, at.y - 1) << "it drops out of the air";
        } else {
            EXPECT_TRUE(body->isKinematic);
            EXPECT_EQ(boss->transform().position(), at) << "the body stays";
        }
        TearDown();
    }
}

TEST_F(BossDamageTest, TheDeathAnimationsAreFiredByTheirNames) {
    BOSS_1* walker = Walker({0, 0});
    BOSS_2* thrower = Thrower({10, 0});
    BOSS_3* flyer = Flyer({20, 4}, {{20, 4}});
    StartBossLevel();
    Play();
    walker->TakeDamage(1, {}, nullptr);
    EXPECT_EQ(AnimOf(*walker)->TriggerCount("hit"), 1);
    // The walker has already taken one blow, so its ninth here kills it and the tenth lands on a
    // dead boss. The count of 1 for "die" shows that the extra blow fires nothing.
    for (ICanTakeDamage* b : std::initializer_list<ICanTakeDamage*>{walker, thrower, flyer})
        for (int i = 0; i < 10; ++i) b->TakeDamage(1, {}, nullptr);
    EXPECT_EQ(AnimOf(*walker)->TriggerCount("die"), 1);
    EXPECT_TRUE(AnimOf(*walker)->GetBool("isDead"));
    EXPECT_EQ(AnimOf(*thrower)->TriggerCount("Dead"), 1);
    EXPECT_EQ(AnimOf(*flyer)->TriggerCount("Dead"), 1);
    EXPECT_EQ(Finishes(), 1) << "the first death won; the level is no longer played";
}

TEST_F(BossDamageTest, ABossKilledAfterTheHerosDeathWinsNothing) {
    for (const BossKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        SetUp();
        Component* boss = kind.make(*this);
        StartBossLevel();
        Play();
        gm->State = GameManager::GameState::Dead;  // a shot still flying after the hero died
        for (int i = 0; i < 10; ++i)
            dynamic_cast<ICanTakeDamage*>(boss)->TakeDamage(1, {}, nullptr);
        EXPECT_TRUE(kind.dead(boss)) << "it dies as usual";
        EXPECT_TRUE(CollidersOff(boss->gameObject()));
        // The death must not overwrite the hero's Dead state with Finish.
        EXPECT_EQ(gm->State, GameManager::GameState::Dead);
        EXPECT_EQ(Finishes(), 0);
        TearDown();
    }
}

TEST_F(BossDamageTest, MissingOptionalPartsAreSkipped) {
    // No bar, no points, no stone: nothing breaks, and Play before the start is kept.
    BOSS_1* walker = Walker({0, 0}, false);
    walker->centerPoint = nullptr;
    BOSS_2* thrower = Thrower({10, 0}, false);
    thrower->attackPoint = nullptr;
    thrower->Stone = nullptr;
    BOSS_3* flyer = Flyer({20, 4}, {{22, 4}}, false);
    walker->Play();
    thrower->Play();
    flyer->Play();
    StartBossLevel();
    Play();
    RunSeconds(12);
    // Called directly, so that a throw with neither a stone nor a point to throw from is covered
    // whatever the boss did during the run.
    thrower->ThrowStone();
    for (ICanTakeDamage* b : std::initializer_list<ICanTakeDamage*>{walker, thrower, flyer})
        for (int i = 0; i < 10; ++i) b->TakeDamage(1, {}, nullptr);
    Run(2);
    EXPECT_TRUE(walker->isDead && thrower->isDead && flyer->isDead);
}

TEST(BossWithoutLevelTest, NoPlayerNoManagersNoCrash) {
    SilentAudio* audio = nullptr;
    auto engine = StartHeadlessGame(audio);
    auto make = [&](const char* name) {
        GameObject* o = engine->CreateObject(name);
        o->layer = LayerOf("Enemies");
        return o;
    };
    // Added bare, without the level's helpers, so no references are filled in for them.
    auto* walker = make("Walker")->AddComponent<BOSS_1>();
    auto* thrower = make("Thrower")->AddComponent<BOSS_2>();
    auto* flyer = make("Flyer")->AddComponent<BOSS_3>();
    walker->Play();
    thrower->Play();
    flyer->Play();
    for (int i = 0; i < 600; ++i) engine->Frame();
    // With no game manager to tell of the win, each boss must still get through its own death and
    // set isDead.
    for (ICanTakeDamage* b : std::initializer_list<ICanTakeDamage*>{walker, thrower, flyer})
        for (int i = 0; i < 10; ++i) b->TakeDamage(1, {}, nullptr);
    engine->Frame();
    EXPECT_TRUE(walker->isDead && thrower->isDead && flyer->isDead);
}

}  // namespace
}  // namespace kelp::testing
