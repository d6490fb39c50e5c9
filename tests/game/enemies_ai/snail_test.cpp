// The snail's shell: in at the hit that leaves one, a shake after timeBackToAlive - 1 seconds,
// out and whole again after timeBackToAlive; a hit inside kills it.
#include "enemy_level.h"
#include "game/enemies/monster_snail.h"

namespace kelp::testing {
namespace {

class SnailTest : public EnemyLevel {
  protected:
    // Puts the snail on its own 40-wide strip, so it meets no edge during a test, and keeps its
    // animator in anim for the checks. Meant to be called once per test, since a second snail
    // would replace anim.
    MonsterSnail* Snail(Vec2 feet, int maxHitToKill) {
        Ground("Ground", {feet.x, feet.y - 0.5f}, {40, 1});
        auto* s = Enemy<MonsterSnail>(feet, "Snail");
        s->maxHitToKill = maxHitToKill;
        anim = Animated(s->gameObject());
        return s;
    }
    void Hit(MonsterSnail* s) { s->TakeDamage(1, {0, 0}, &player->gameObject()); }
    Animator* anim = nullptr;
};

TEST_F(SnailTest, TheFirstOfTwoHitsSendsItIntoItsShellUntilItComesOutWhole) {
    MonsterSnail* s = Snail({0, 0}, 2);
    // The level data asks for health; a snail counts hits all the same.
    s->healthType = EnemyAI::HealthType::HealthAmount;
    // With health in force a hit of 1 would leave 99. The start of the level overrides the
    // setting, and the checks below rely on two hits being the limit.
    s->health = 100;
    StartLevel();
    EXPECT_EQ(s->healthType, EnemyAI::HealthType::HitToKill);

    Hit(s);
    EXPECT_FALSE(s->isDead);
    EXPECT_TRUE(anim->GetBool("hit"));
    EXPECT_TRUE(s->isSocking);
    EXPECT_EQ(Played("Snail hurt"), 2) << "the hit's sound, and the shell's";
    const Vec2 shellAt = PositionOf(*s);

    // The waits add up to 1.9, 2.1, 2.9 and 3.1 s after the hit, one just before and one just
    // after both the shake at 2 s and the exit at 3 s.
    RunSeconds(1.9f);
    EXPECT_EQ(anim->TriggerCount("shake"), 0);
    EXPECT_TRUE(s->isPlaying) << "its push-back is long over";
    RunSeconds(0.2f);
    EXPECT_EQ(anim->TriggerCount("shake"), 1) << "shaking after 2 s";
    RunSeconds(0.8f);
    EXPECT_TRUE(s->isSocking);
    EXPECT_TRUE(anim->GetBool("hit"));
    EXPECT_EQ(PositionOf(*s), shellAt) << "still in the shell at 2.9 s";
    RunSeconds(0.2f);
    EXPECT_FALSE(s->isSocking);
    EXPECT_FALSE(anim->GetBool("hit"));
    EXPECT_EQ(s->currentHitLeft, 2) << "whole again";
    RunSeconds(0.5f);
    EXPECT_LT(PositionOf(*s).x, shellAt.x - 1) << "walking again";

    // If coming out had not restored the count, this hit would be the second and would kill.
    Hit(s);
    EXPECT_FALSE(s->isDead) << "it needs two hits again";
    EXPECT_TRUE(s->isSocking);
}

TEST_F(SnailTest, AHitInsideTheShellKillsIt) {
    MonsterSnail* s = Snail({0, 0}, 2);
    s->pointToGivePlayer = 40;
    StartLevel();
    Hit(s);
    // 1.5 s falls before the shake at 2 s, so the routine is still waiting when the second hit
    // stops it. That is why no shake is ever counted below.
    RunSeconds(1.5f);
    Hit(s);
    EXPECT_TRUE(s->isDead);
    EXPECT_EQ(gm->Point, 40) << "a snail dies at once";
    EXPECT_FALSE(s->controller->HandlePhysic);
    const float y = PositionOf(*s).y;
    Run(3);
    EXPECT_GT(PositionOf(*s).y, y) << "it hops";
    RunSeconds(3);
    EXPECT_LT(PositionOf(*s).y, -20) << "and falls through the floor";
    EXPECT_TRUE(s->isSocking) << "the shell routine that would bring it out was stopped";
    EXPECT_EQ(anim->TriggerCount("shake"), 0);
}

TEST_F(SnailTest, WithOneHitToKillTheShellIsNeverUsed) {
    MonsterSnail* s = Snail({0, 0}, 1);
    StartLevel();
    Hit(s);
    // The hit that would leave no hits goes straight to death, without passing through the shell.
    EXPECT_TRUE(s->isDead);
    EXPECT_FALSE(anim->GetBool("hit"));
    EXPECT_FALSE(s->isSocking);
    EXPECT_TRUE(CollidersOff(s->gameObject()));
}

TEST_F(SnailTest, ARespawnBringsItOutOfItsShell) {
    MonsterSnail* s = Snail({0, 0}, 2);
    StartLevel();
    Hit(s);
    // No wait is needed between the two hits: the second counts even in the same frame.
    Hit(s);
    ASSERT_TRUE(s->isDead);
    RunSeconds(1);
    Respawn();
    // The snail died inside its shell with this flag still set, so the respawn itself has to clear
    // it.
    EXPECT_FALSE(anim->GetBool("hit"));
    EXPECT_TRUE(s->controller->HandlePhysic);
    EXPECT_EQ(s->currentHitLeft, 2);
    RunSeconds(0.5f);
    EXPECT_NEAR(PositionOf(*s).y, 0.5f, 1e-3) << "standing on the ground again";
}

}  // namespace
}  // namespace kelp::testing
