// Shooting enemies fire along their way when the first thing their sight ray meets is the
// player, and at most once per fireRate.
#include "enemy_level.h"
#include "game/enemies/simple_projectile.h"

namespace kelp::testing {
namespace {

class ShootingTest : public EnemyLevel {
  protected:
    void SetUp() override {
        EnemyLevel::SetUp();
        // A slow shot that hits nothing, so that every shot fired can be counted.
        shot = engine->templates().Add(
            "Enemy Shot",
            {{"name", "Enemy Shot"},
             {"layer", "Projectile"},
             {"components",
              {{{"type", "CircleCollider2D"}, {"fields", {{"radius", 0.1}, {"isTrigger", true}}}},
               {{"type", "SimpleProjectile"},
                {"fields", {{"Speed", 0.5}, {"timeToLive", 100}}}}}}});
    }
    /// A shooter standing still on its own strip of ground, its muzzle the child "Point Spawn".
    EnemyAI* Shooter(Vec2 feet) {
        Ground("Ground", {feet.x, feet.y - 0.5f}, {40, 1});
        EnemyAI* e = Enemy(feet, "Shooter");
        e->moveSpeed = 0;
        e->isUseProjectile = true;
        e->shootableLayer = MaskOf({"Player", "Ground"});
        e->projectile = shot;
        GameObject* muzzle = engine->CreateObject("Point Spawn", &e->gameObject());
        muzzle->transform().localPosition = {-0.6f, 0.1f, 0};
        return e;
    }
    std::vector<SimpleProjectile*> ShotsOf(const EnemyAI* e) const {
        std::vector<SimpleProjectile*> out;
        for (SimpleProjectile* s : engine->FindObjectsOfType<SimpleProjectile>())
            if (s->Owner.get() == &e->gameObject()) out.push_back(s);
        return out;
    }
    TemplateRef shot;
};

TEST_F(ShootingTest, FiresOnlyWhenThePlayerIsTheFirstThingInSight) {
    struct Case {
        const char* name;
        float playerDx;  // from the shooter; it looks left
        bool wall;       // a wall between them, 2.5 to the left
        bool enemyBetween;
        bool fires;
    };
    const Case cases[] = {
        {"the player 5 ahead", -5, false, false, true},
        {"the player just inside detectDistance", -9.5f, false, false, true},
        {"the player beyond detectDistance", -11.5f, false, false, false},
        {"the player behind", 5, false, false, false},
        {"a wall in the way", -5, true, false, false},
        {"another enemy in the way is not seen", -5, false, true, true},
    };
    std::vector<EnemyAI*> shooters;
    float y = 0;
    for (const Case& c : cases) {
        shooters.push_back(Shooter({0, y}));
        if (c.wall) Ground("Wall", {-2.5f, y + 1}, {0.5f, 2});
        if (c.enemyBetween) Enemy({-2.5f, y}, "Bystander")->moveSpeed = 0;
        y += 10;
    }
    StartLevel();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EnemyAI* e = shooters[i];
        SCOPED_TRACE(c.name);
        // The player's box centred on the sight line; the shooter ready to shoot in 1 s.
        PlacePlayer(PositionOf(*e) + Vec2{c.playerDx, 0.1f});
        e->_fireIn = e->fireRate;
        RunSeconds(3.5f);
        EXPECT_EQ(ShotsOf(e).size(), c.fires ? 3u : 0u) << "at 1, 2 and 3 s in sight";
        Park();
        RunSeconds(1.5f);
    }
}

TEST_F(ShootingTest, TheFirstShotComesFireRateSecondsAfterStartAndShotsKeepThatPace) {
    EnemyAI* e = Shooter({0, 0});
    e->fireRate = 0.5f;
    StartLevel();  // 0.2 s
    PlacePlayer(PositionOf(*e) + Vec2{-4, 0.1f});
    RunSeconds(0.24f);
    EXPECT_TRUE(ShotsOf(e).empty()) << "0.44 s after start";
    RunSeconds(0.1f);
    ASSERT_EQ(ShotsOf(e).size(), 1u);
    RunSeconds(0.4f);
    EXPECT_EQ(ShotsOf(e).size(), 1u);
    RunSeconds(0.14f);
    EXPECT_EQ(ShotsOf(e).size(), 2u);

    // Launched as shooters launch: from the muzzle, along the way it faces, with no speed of its
    // own.
    SimpleProjectile* s = ShotsOf(e).back();
    EXPECT_EQ(s->Direction, (Vec2{-1, 0}));
    EXPECT_EQ(s->InitialVelocity, (Vec2{0, 0}));
    EXPECT_NEAR(s->transform().position().x, PositionOf(*e).x - 0.6f, 0.05f);
    EXPECT_NEAR(s->transform().position().y, PositionOf(*e).y + 0.1f, 1e-4);
    EXPECT_FLOAT_EQ(s->transform().rotation(), 180) << "turned along its direction";
}

TEST_F(ShootingTest, AnEnemyBeingPushedBackDoesNotShoot) {
    EnemyAI* e = Shooter({0, 0});
    e->fireRate = 0.2f;
    e->maxHitToKill = 100;
    StartLevel();
    PlacePlayer(PositionOf(*e) + Vec2{-4, 0.1f});
    RunSeconds(0.5f);
    const std::size_t fired = ShotsOf(e).size();
    ASSERT_GE(fired, 1u);
    for (int i = 0; i < 5; ++i) {
        e->TakeDamage(1, {0, 0}, &player->gameObject());
        RunSeconds(0.3f);
    }
    EXPECT_EQ(ShotsOf(e).size(), fired);
}

}  // namespace
}  // namespace kelp::testing
