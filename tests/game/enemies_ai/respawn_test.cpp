// Respawns at the checkpoint: every enemy comes back as the level began, whether it died or a
// death zone switched it off (which pays nothing).
#include "enemy_level.h"
#include "game/combat/kill_player_on_touch.h"
#include "game/enemies/monster_simple_ai.h"

namespace kelp::testing {
namespace {

// Adds nothing to the level; it only gives these tests their own name.
class RespawnTest : public EnemyLevel {};

TEST_F(RespawnTest, ADeadEnemyComesBackAtItsStartWalkingLeftWithFullHealth) {
    // The strip runs from x = -3 to 3 with its top at y = 0, so the crab reaches the left edge and
    // turns within the two seconds below.
    Ground("Ground", {0, -0.5f}, {6, 1});
    auto* e = Enemy<MonsterSimpleAI>({2, 0}, "Crab");
    e->healthType = EnemyAI::HealthType::HealthAmount;
    e->health = 10;
    auto* anim = Animated(e->gameObject());
    e->deadEventName = "die";
    StartLevel();
    RunSeconds(2);
    // Needed for the check after the respawn: a crab that still walked left here would pass it
    // without any reset.
    ASSERT_EQ(e->_direction, (Vec2{1, 0})) << "it turned at the left end before it dies";

    e->TakeDamage(4, {0, 0}, &player->gameObject());
    RunSeconds(0.5f);
    // 4 + 6 uses up the health of 10 exactly, so reaching zero is already death.
    e->TakeDamage(6, {0, 0}, &player->gameObject());
    ASSERT_TRUE(e->isDead);
    EXPECT_EQ(anim->TriggerCount("die"), 1);
    RunSeconds(2);
    ASSERT_LT(PositionOf(*e).y, -20) << "fallen out of the level";

    Respawn();
    EXPECT_EQ(PositionOf(*e), (Vec2{2, 0.5f}));
    EXPECT_EQ(e->transform().localScale, (Vec3{1, 1, 0}));
    EXPECT_EQ(e->_direction, (Vec2{-1, 0}));
    EXPECT_EQ(e->currentHealth, 10);
    EXPECT_FALSE(e->isDead);
    EXPECT_TRUE(e->isPlaying);
    EXPECT_EQ(e->velocity, (Vec3{0, 0, 0}));
    EXPECT_TRUE(CollidersOn(e->gameObject()));
    EXPECT_TRUE(e->controller->HandlePhysic);
    RunSeconds(0.5f);
    EXPECT_NEAR(PositionOf(*e).y, 0.5f, 1e-3) << "on the ground";
    EXPECT_LT(PositionOf(*e).x, 0.6f) << "walking left";

    // Full health: 4 + 4 leave it alive again.
    e->TakeDamage(4, {0, 0}, &player->gameObject());
    // Had the first life's wound carried over, 6 would be left and these 8 would kill. From 10, 2
    // remain.
    e->TakeDamage(4, {0, 0}, &player->gameObject());
    EXPECT_FALSE(e->isDead);
}

TEST_F(RespawnTest, ADeathZoneKillPaysNothingAndTheEnemyComesBack) {
    Ground("Ground", {0, -0.5f}, {6, 1});
    EnemyAI* e = Enemy({1, 0});
    e->pointToGivePlayer = 100;
    // Without this the enemy would turn at the edge, as the crab does, and not reach the pit,
    // which spans x = -9 to -3.
    e->ignoreCheckGroundAhead = true;
    // The pit below the left end of the ground.
    Area("Pit", {-6, -4}, {6, 2})->AddComponent<KillPlayerOnTouch>()->killEnemies = true;
    StartLevel();
    RunSeconds(3);
    ASSERT_FALSE(e->gameObject().activeSelf()) << "it walked off into the pit";
    // The enemy is worth 100, so a zero here shows that the zone's kill is not counted as the
    // player's.
    EXPECT_EQ(gm->Point, 0);
    EXPECT_TRUE(FloatingTexts().empty());
    EXPECT_EQ(Played("Enemy dead"), 0);

    Respawn();
    EXPECT_TRUE(e->gameObject().activeSelf());
    EXPECT_EQ(PositionOf(*e), (Vec2{1, 0.5f}));
    RunSeconds(0.3f);
    EXPECT_LT(PositionOf(*e).x, 0.2f) << "walking again";
    EXPECT_NEAR(PositionOf(*e).y, 0.5f, 1e-3);
}

}  // namespace
}  // namespace kelp::testing
