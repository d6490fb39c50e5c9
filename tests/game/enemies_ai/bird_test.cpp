// Birds: a level patrol at a gravity of 0, the chase once the detector has seen the player, the
// hover close to the player, and the fall of a dead bird.
#include <cmath>

#include "enemy_level.h"
#include "game/enemies/bird_ai.h"
#include "game/enemies/bird_detect_player_helper.h"

namespace kelp::testing {
namespace {

// Follows birds through patrol, chase, hover, death and respawn. Each bird carries a detector area
// as a child; placing the player inside it is what wakes the bird, so tests move the player and
// then run a few frames before looking at isChasing. Positions are compared over known numbers of
// frames, at 0.02 s each, to check speed and heading. A gravity of 0 keeps a living bird level,
// and death replaces it until the respawn.
class BirdTest : public EnemyLevel {
  protected:
    /// A bird flying at `at` with its detector, an 8 x 8 area around it, as a child.
    BirdAI* Bird(Vec2 at) {
        // The helper puts the bird half a unit above the point it is given, so this offset makes
        // it fly exactly at the requested height.
        auto* b = Enemy<BirdAI>({at.x, at.y - 0.5f}, "Bird");
        b->gravity = 0;
        b->moveSpeed = 1;
        GameObject* d = Area("Detector", at, {8, 8}, "Trigger", &b->gameObject());
        // Holds only the detector made last, so with several birds it belongs to the newest one.
        detector = d->AddComponent<BirdDetectPlayerHelper>();
        return b;
    }
    float DistanceToPlayer(const BirdAI* b) const {
        return (PositionOf(*b) - PositionOf(*player)).Length();
    }
    BirdDetectPlayerHelper* detector = nullptr;
};

TEST_F(BirdTest, PatrolsLevelUntilItSeesThePlayerThenChasesAndHoversClose) {
    BirdAI* b = Bird({0, 5});
    StartLevel();
    EXPECT_EQ(detector->bird.get(), b) << "the detector found the bird it belongs to";
    const Vec2 start = PositionOf(*b);
    RunSeconds(1);
    EXPECT_EQ(PositionOf(*b).y, start.y) << "flying level";
    EXPECT_LT(PositionOf(*b).x, start.x - 0.9f) << "patrolling";
    EXPECT_FALSE(b->isChasing);

    // The area reaches 4 units each way from the bird, so an offset of 3 and 2 is inside it.
    PlacePlayer(PositionOf(*b) + Vec2{-3, -2});
    Run(2);
    ASSERT_TRUE(b->isChasing);
    const Vec2 p = PositionOf(*player);
    const Vec2 before = PositionOf(*b);
    Run(10);
    // Straight at the point half a unit above the player, 3 units a second.
    const Vec2 aim = p + Vec2{0, 0.5f} - before;
    const Vec2 moved = PositionOf(*b) - before;
    EXPECT_NEAR(moved.Length(), 10 * 0.02f * 3, 1e-3);
    // The cross product of the two vectors is zero only when the path runs along the line to the
    // aim.
    EXPECT_NEAR(moved.x * aim.y - moved.y * aim.x, 0, 1e-4) << "along the line to its aim";
    EXPECT_EQ(b->_directionFace, 1) << "right of the player";
    EXPECT_GT(b->transform().localScale.x, 0) << "facing left, at the player";

    RunSeconds(3);
    // The aim is half a unit above the player, so a bird that has reached it is still 0.5 away.
    EXPECT_LE(DistanceToPlayer(b), 0.5f + 1e-4f);
    const Vec2 hover = PositionOf(*b);
    RunSeconds(1);
    EXPECT_EQ(PositionOf(*b), hover) << "hovering still";

    PlacePlayer(p + Vec2{4, 0});
    RunSeconds(0.5f);
    // Half a second at 3 units a second is about 1.5 units, mostly sideways, so more than 1 is
    // expected.
    EXPECT_GT(PositionOf(*b).x, hover.x + 1) << "following again";
    EXPECT_EQ(b->_directionFace, -1);
    EXPECT_LT(b->transform().localScale.x, 0) << "facing right";
    RunSeconds(3);
    EXPECT_LE(DistanceToPlayer(b), 0.5f + 1e-4f);
}

TEST_F(BirdTest, StopsFinishDistanceFromThePlayerShortOfItsAim) {
    BirdAI* b = Bird({0, 5});
    b->finishDistance = 2;
    StartLevel();
    PlacePlayer(PositionOf(*b) + Vec2{-3, -3});
    RunSeconds(3);
    ASSERT_TRUE(b->isChasing);
    const float d = DistanceToPlayer(b);
    EXPECT_LE(d, 2);
    // A frame's step is 0.06, so the bird can be at most that far inside the limit when it stops,
    // between 1.94 and 2.
    EXPECT_GT(d, 2 - 3 * 0.02f) << "it stopped in the frame it came within 2";
}

TEST_F(BirdTest, OnlyALiveBirdThatMayChaseIsWoken) {
    struct Case {
        const char* name;
        bool chasePlayer;
        bool dead;
        bool chases;
    };
    const Case cases[] = {
        {"a live bird", true, false, true},
        {"a bird told not to chase", false, false, false},
        {"a dead bird", true, true, false},
    };
    std::vector<BirdAI*> birds;
    float x = 0;
    for (const Case& c : cases) {
        birds.push_back(Bird({x, 5}));
        birds.back()->chasePlayer = c.chasePlayer;
        // Thirty units keep the 8-wide areas apart, so the player wakes one bird at a time.
        x += 30;
    }
    StartLevel();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        BirdAI* b = birds[i];
        // Killed before the player arrives, so the detector meets a bird that is already dead.
        if (cases[i].dead) b->TakeDamage(1, {0, 0}, &player->gameObject());
        PlacePlayer(PositionOf(*b) + Vec2{-2, -1});
        Run(2);
        EXPECT_EQ(b->isChasing, cases[i].chases);
        Park();
        Run(2);
    }
}

TEST_F(BirdTest, ADeadBirdFallsAndARespawnedOneFliesAgain) {
    BirdAI* b = Bird({0, 5});
    auto* anim = Animated(b->gameObject());
    b->deadEventName = "dead";
    b->hitEventName = "hit";
    StartLevel();
    PlacePlayer(PositionOf(*b) + Vec2{-2, 0});
    Run(2);
    ASSERT_TRUE(b->isChasing);

    b->TakeDamage(1, {0, 0}, &player->gameObject());
    EXPECT_FALSE(b->isChasing);
    EXPECT_EQ(b->gravity, 35);
    EXPECT_EQ(anim->TriggerCount("dead"), 1);
    EXPECT_EQ(anim->TriggerCount("hit"), 1);
    const float y = PositionOf(*b).y;
    Run(3);
    EXPECT_GT(PositionOf(*b).y, y) << "a hop";
    // From rest, a gravity of 35 covers 70 units in 2 s, so falling below -30 from a height near 5
    // leaves ample room for the hop.
    RunSeconds(2);
    EXPECT_LT(PositionOf(*b).y, -30) << "then the fall";

    Respawn();
    EXPECT_EQ(b->gravity, 0);
    EXPECT_FALSE(b->isChasing);
    RunSeconds(1);
    // The bird was below -30 when it died, so this also shows that the respawn restored its
    // height.
    EXPECT_EQ(PositionOf(*b).y, 5) << "flying level again";
}

}  // namespace
}  // namespace kelp::testing
