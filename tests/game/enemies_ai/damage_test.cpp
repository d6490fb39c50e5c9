// Taking damage: counting hits or health, the fatal bump from a block below, the push-back,
// and what a death pays.
#include "enemy_level.h"
#include "game/objects/block.h"

namespace kelp::testing {
namespace {

// Hits enemies through TakeDamage or a block's CheckEnemiesOnTop and follows them until the
// push-back is over. A test places its enemies and sets their limits before StartLevel, since they
// start in the frames it runs. A fatal hit has two stages: isDead is set inside the call, while
// the disabled colliders, the points and the dropped item come when the 0.35 s of push-back end.
// The tests therefore count frames of 0.02 s and look on both sides of that moment.
class DamageTest : public EnemyLevel {
  protected:
    /// An enemy on wide ground that stays where it is unless pushed.
    EnemyAI* Standing(Vec2 feet) {
        // The floor is 1 thick with its centre 0.5 below the feet, so its top is level with them:
        // feet at 5 give a floor from 4 to 5.
        Ground("Ground", {feet.x, feet.y - 0.5f}, {30, 1});
        EnemyAI* e = Enemy(feet);
        e->moveSpeed = 0;
        return e;
    }
    GameObject* Sword() { return &player->gameObject(); }
};

TEST_F(DamageTest, HitsCountWithHitToKillAndDamageCountsWithHealthAmount) {
    using HT = EnemyAI::HealthType;
    struct Case {
        const char* name;
        HT type;
        int maxHitToKill;
        float health;
        std::vector<float> hits;
        int killedBy;  // 1-based hit that kills; 0: it survives them all
    };
    // A hit of 0 damage still counts with HitToKill, and 4 + 4 + 2 brings the health to exactly 0,
    // which is death, while 1.9 leaves 0.1. The limit of the other type has no say: health 0 does
    // not kill in the first two cases, nor does maxHitToKill 5 save the last enemy.
    const Case cases[] = {
        {"three hits of any damage kill with HitToKill 3", HT::HitToKill, 3, 0, {100, 0.5f, 0}, 3},
        {"one huge hit is one hit with HitToKill", HT::HitToKill, 3, 0, {10000}, 0},
        {"4 + 4 + 2 use up a health of 10", HT::HealthAmount, 1, 10, {4, 4, 2}, 3},
        {"4 + 4 + 1.9 leave a little", HT::HealthAmount, 1, 10, {4, 4, 1.9f}, 0},
        {"one blow of the whole health", HT::HealthAmount, 5, 10, {10}, 1},
    };
    std::vector<EnemyAI*> enemies;
    // The cases stand on floors stacked 5 apart, so their enemies do not meet.
    float y = 0;
    for (const Case& c : cases) {
        EnemyAI* e = Standing({0, y});
        e->healthType = c.type;
        e->maxHitToKill = c.maxHitToKill;
        e->health = c.health;
        enemies.push_back(e);
        y += 5;
    }
    StartLevel();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EnemyAI* e = enemies[i];
        SCOPED_TRACE(c.name);
        for (std::size_t h = 0; h < c.hits.size(); ++h) {
            e->TakeDamage(c.hits[h], {0, 0}, Sword());
            // h counts from 0 and killedBy from 1: with killedBy 3 the enemy lives at h 0 and 1
            // and is dead at h 2.
            const bool killed = c.killedBy != 0 && static_cast<int>(h) + 1 >= c.killedBy;
            EXPECT_EQ(e->isDead, killed) << "after hit " << h + 1;
            RunSeconds(0.5f);  // past the push-back
        }
        EXPECT_EQ(CollidersOff(e->gameObject()), c.killedBy != 0);
        EXPECT_EQ(e->isPlaying, c.killedBy == 0);
    }
}

TEST_F(DamageTest, TheBaseEnemyDiesWhenItsPushBackEndsAndPaysItsPointsOnce) {
    EnemyAI* e = Standing({0, 0});
    e->pointToGivePlayer = 150;
    e->DestroyEffect = Effect("Poof");
    e->HurtEffect = Effect("Sparks");
    e->spawnItemWhenDead = Effect("Dropped Shell");
    GameObject* muzzle = engine->CreateObject("Point Spawn", &e->gameObject());
    // The enemy's centre is at (0, 0.5), so this child lies at (-0.5, 0.75), and a drop there can
    // be told from one at the centre.
    muzzle->transform().localPosition = {-0.5f, 0.25f, 0};
    StartLevel();

    e->TakeDamage(1, {0, 0}, Sword());
    EXPECT_TRUE(e->isDead);
    // The hurt effect comes twice: with the hit and with its hit event.
    EXPECT_EQ(CountNamed("Sparks"), 2);
    EXPECT_EQ(Played("Enemy hurt"), 1);
    // 15 frames are still inside the push-back; the 5 frames after the next checks make 0.4 s and
    // pass its end.
    RunSeconds(0.3f);
    EXPECT_TRUE(CollidersOn(e->gameObject())) << "still in its push-back";
    EXPECT_EQ(gm->Point, 0);
    RunSeconds(0.1f);
    EXPECT_TRUE(CollidersOff(e->gameObject()));
    EXPECT_FALSE(e->isPlaying);
    EXPECT_EQ(gm->Point, 150);
    EXPECT_EQ((FloatingTexts()), (std::vector<std::pair<std::string, Color>>{{"150", kWhite}}));
    EXPECT_EQ(Played("Enemy dead"), 1);
    EXPECT_EQ(CountNamed("Poof"), 1);
    ASSERT_EQ(CountNamed("Dropped Shell"), 1);
    EXPECT_EQ(engine->Find("Dropped Shell")->transform().position(), muzzle->transform().position())
        << "the item drops from the spawn point";
    EXPECT_NEAR(PositionOf(*e).y, 0.5f, 1e-3) << "the base enemy stays where it died";

    e->TakeDamage(1, {0, 0}, Sword());
    // Long enough for a whole push-back, so a second payment would have shown by now.
    RunSeconds(0.5f);
    EXPECT_EQ(gm->Point, 150) << "a dead enemy takes no more hits";
    EXPECT_EQ(Played("Enemy hurt"), 1);
}

TEST_F(DamageTest, ABumpFromABlockBelowKillsWhateverIsLeft) {
    using HT = EnemyAI::HealthType;
    struct Case {
        const char* name;
        HT type;
        int maxHitToKill;
        float health;
    };
    const Case cases[] = {
        {"five hits left", HT::HitToKill, 5, 0},
        {"a million health", HT::HealthAmount, 1, 1e6f},
    };
    std::vector<EnemyAI*> enemies;
    std::vector<Block*> blocks;
    float x = 0;
    for (const Case& c : cases) {
        // A block in the floor, its spawn point just above it, inside the enemy standing there.
        GameObject* b = Ground("Block", {x, -0.5f}, {1, 1});
        GameObject* spawn = engine->CreateObject("Spawn Point", b);
        // -0.5 + 0.8 puts the point at y 0.3, within the enemy's box from 0 to 1.
        spawn->transform().localPosition = {0, 0.8f, 0};
        blocks.push_back(b->AddComponent<Block>());
        // Reaches from x + 0.5 to x + 5.5, so it joins the block's right edge without a gap.
        Ground("Floor", {x + 3, -0.5f}, {5, 1});
        EnemyAI* e = Enemy({x, 0});
        e->moveSpeed = 0;
        e->healthType = c.type;
        e->maxHitToKill = c.maxHitToKill;
        e->health = c.health;
        enemies.push_back(e);
        x += 20;
    }
    StartLevel();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        blocks[i]->CheckEnemiesOnTop();
        EXPECT_TRUE(enemies[i]->isDead);
        EXPECT_EQ(enemies[i]->pushForce, (Vec2{0, blocks[i]->pushEnemyUp}));
    }
    Run(1);
    for (EnemyAI* e : enemies) EXPECT_GT(PositionOf(*e).y, 0.5f) << "the bump throws it up";
    // With the frame before it this makes 21 frames, 0.42 s, so the push-back has ended.
    RunSeconds(0.4f);
    for (EnemyAI* e : enemies) EXPECT_TRUE(CollidersOff(e->gameObject()));
}

TEST_F(DamageTest, AHitStopsItFor035SecondsPushedTheWayThePlayerFaces) {
    struct Case {
        const char* name;
        Vec2 force;
        float playerScaleX;
        float pushedX;  // metres moved during the push-back
    };
    // 17 frames of 0.02 s pass inside the 0.35 s.
    const Case cases[] = {
        {"a projectile's zero force: it stands still", {0, 0}, 1, 0},
        {"melee, the player facing right: pushed right", {3, 0}, 1, 17 * 0.02f * 3},
        {"melee, the player facing left: pushed left", {3, 0}, -1, -17 * 0.02f * 3},
    };
    std::vector<EnemyAI*> enemies;
    float y = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        enemies.push_back(Standing({0, y}));
        // Replaces the zero speed set by Standing, as the test must see the enemy walk again; the
        // 10 hits to kill keep its one hit from being fatal.
        enemies.back()->moveSpeed = 2;
        enemies.back()->maxHitToKill = 10;
        y += 5;
    }
    StartLevel();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EnemyAI* e = enemies[i];
        SCOPED_TRACE(c.name);
        // The sign of the player's x scale is its facing; the force stays at 3 in both melee
        // cases.
        player->transform().localScale.x = c.playerScaleX;
        // Read just before the hit, since this enemy has been walking while the earlier cases ran.
        const float x = PositionOf(*e).x;
        e->TakeDamage(1, c.force, Sword());
        Run(17);
        EXPECT_FALSE(e->isPlaying);
        EXPECT_NEAR(PositionOf(*e).x, x + c.pushedX, 1e-4);
        // 17 frames are 0.34 s and this one makes 0.36 s, so the checks enclose the end at 0.35 s.
        Run(1);
        EXPECT_TRUE(e->isPlaying) << "0.36 s after the hit";
        EXPECT_EQ(e->velocity.x, -2) << "walking left again";
        RunSeconds(0.5f);
        // 25 frames at speed 2 cover 1 metre; asking for 0.9 leaves some room.
        EXPECT_LT(PositionOf(*e).x, x + c.pushedX - 0.9f);
    }
}

TEST_F(DamageTest, ANewHitStartsTheWholePushBackAgain) {
    EnemyAI* e = Standing({0, 0});
    e->maxHitToKill = 10;
    StartLevel();
    e->TakeDamage(1, {0, 0}, Sword());
    RunSeconds(0.3f);
    e->TakeDamage(1, {0, 0}, Sword());
    // Now 0.6 s after the first hit but 0.3 s after the second; the first one's end would have
    // come at 0.35 s.
    RunSeconds(0.3f);
    EXPECT_FALSE(e->isPlaying) << "the first push-back's end was called off";
    RunSeconds(0.1f);
    EXPECT_TRUE(e->isPlaying);
}

}  // namespace
}  // namespace kelp::testing
