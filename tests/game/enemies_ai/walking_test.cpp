// The patrol: turning at walls and ledges, walking off ledges on request, never turning in the
// air, and stopping for good when the level is finished.
#include <algorithm>

#include "enemy_level.h"

namespace kelp::testing {
namespace {

class WalkingTest : public EnemyLevel {};

TEST_F(WalkingTest, TurnsAtWallsAndLedgesUnlessToldToWalkOffLedges) {
    struct Case {
        const char* name;
        bool wall;  // a wall at the left end of the ground; else the ground just ends there
        bool ignoreCheckGroundAhead;
        bool turns;
    };
    const Case cases[] = {
        {"the end of the ground turns it", false, false, true},
        {"ignoreCheckGroundAhead walks off the end and falls", false, true, false},
        {"a wall turns it", true, false, true},
        {"a wall turns it even when ledges do not", true, true, true},
    };
    // One level holds every case, one above the other; they all walk at once.
    struct Row {
        const Case* c;
        EnemyAI* enemy;
        int turns = 0;
        float minX = 1e9f, lowest = 1e9f;
        Vec2 dir{-1, 0};
    };
    std::vector<Row> rows;
    float y = 0;
    for (const Case& c : cases) {
        // Top at y; it ends at x = -3, or runs on under a wall whose face is at x = -3.
        if (c.wall) {
            Ground("Ground", {7, y - 0.5f}, {26, 1});
            Ground("Wall", {-3.5f, y + 1}, {1, 2});
        } else {
            Ground("Ground", {7, y - 0.5f}, {20, 1});
        }
        rows.push_back({&c, Enemy({0, y})});
        rows.back().enemy->ignoreCheckGroundAhead = c.ignoreCheckGroundAhead;
        y += 10;
    }
    StartLevel();

    for (int frame = 0; frame < Frames(2); ++frame) {
        Run(1);
        for (Row& r : rows) {
            if (!(r.enemy->_direction == r.dir)) ++r.turns;
            r.dir = r.enemy->_direction;
            // The sprite is mirrored with every turn: a positive x scale faces left.
            ASSERT_EQ(r.enemy->transform().localScale.x, -r.dir.x) << r.c->name;
            r.minX = std::min(r.minX, PositionOf(*r.enemy).x);
            r.lowest = std::min(r.lowest, PositionOf(*r.enemy).y - 0.5f);
        }
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.c->name);
        const float groundY = r.enemy->_startPosition.y - 0.5f;
        if (r.c->turns) {
            EXPECT_EQ(r.turns, 1);
            EXPECT_EQ(r.enemy->_direction, (Vec2{1, 0}));
            EXPECT_GT(r.minX, -3.0f) << "it turned with its centre still over the ground";
            EXPECT_NEAR(r.lowest, groundY, 1e-3) << "it never left the ground";
            EXPECT_GT(PositionOf(*r.enemy).x, r.minX + 1) << "and walked back";
        } else {
            EXPECT_EQ(r.turns, 0);
            EXPECT_LT(r.minX, -3.5f);
            EXPECT_LT(r.lowest, groundY - 2) << "it walked off and fell";
        }
    }
}

TEST_F(WalkingTest, AFallingEnemyKeepsItsWayWithNoGroundAhead) {
    // Dropped beside the ground, falling past its end and then on into the void.
    Ground("Ground", {5, -0.5f}, {10, 1});
    EnemyAI* e = Enemy({-0.6f, 6});
    StartLevel();
    const float x0 = PositionOf(*e).x;
    for (int frame = 0; frame < Frames(1); ++frame) {
        Run(1);
        ASSERT_FALSE(e->controller->collisions.below);
        ASSERT_EQ(e->_direction, (Vec2{-1, 0})) << "frame " << frame;
        ASSERT_EQ(e->transform().localScale.x, 1);
    }
    EXPECT_LT(PositionOf(*e).y, -5);
    EXPECT_NEAR(PositionOf(*e).x, x0 - 3, 0.01f) << "walking left all the way down";
}

TEST_F(WalkingTest, LandsAndWalksOnWithoutTurning) {
    Ground("Ground", {0, -0.5f}, {20, 1});
    EnemyAI* e = Enemy({0, 3});
    StartLevel();
    RunSeconds(1);
    EXPECT_NEAR(PositionOf(*e).y, 0.5f, 1e-3);
    EXPECT_EQ(e->_direction, (Vec2{-1, 0}));
    const float x = PositionOf(*e).x;
    RunSeconds(0.5f);
    EXPECT_NEAR(PositionOf(*e).x, x - 1.5f, 0.05f);
}

TEST_F(WalkingTest, AFinishedLevelStopsItsEnemiesForGood) {
    Ground("Ground", {0, -0.5f}, {40, 1});
    EnemyAI* e = Enemy({0, 0});
    StartLevel();
    Play();
    RunSeconds(0.2f);
    gm->State = GameManager::GameState::Finish;
    Run(1);
    const Vec2 at = PositionOf(*e);
    gm->State = GameManager::GameState::Playing;
    RunSeconds(1);
    EXPECT_EQ(PositionOf(*e), at);
    EXPECT_FALSE(e->enabled());
}

}  // namespace
}  // namespace kelp::testing
