/*
 * Plays the fixture level frame by frame to check how the level manager moves through checkpoints
 * and what Continue brings back. Passing a checkpoint copies the time, points, coins and shots;
 * after a death GotoCheckPoint restores them, puts the player at the checkpoint and resets the
 * listeners registered with it. The tests move the player by setting the position and then run a
 * frame, since checkpoints are noticed only as frames run. Listeners have to be added between Load
 * and the first frame, in which they are registered.
 */
#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "game/flow/check_point.h"
#include "game/flow/menu_manager.h"
#include "game/flow/player_respawn_listener.h"
#include "game/movement/camera_follow.h"

namespace kelp::testing {
namespace {

using State = GameManager::GameState;

// Counts the respawns reported to it, so a test can tell which checkpoint's listeners were reset.
class CountingListener : public Component, public IPlayerRespawnListener {
  public:
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero&) override {
        ++resets;
        last = &checkpoint;
    }
    int resets = 0;
    CheckPoint* last = nullptr;
};

class LevelManagerTest : public FlowTest {
  protected:
    void MovePlayerTo(float x) { player().transform().SetPosition(Vec3{x, 3, 0}); }
    float CheckpointX(int i) { return lm()._checkpoints[i]->transform().position().x; }
    CountingListener* AddListener(float x) {
        GameObject* o = engine->CreateObject("listener");
        o->transform().SetPosition(Vec3{x, 0, 0});
        return o->AddComponent<CountingListener>();
    }
};

// The objects' order in the scene does not matter: the current index moves up by one at a time,
// which works only on a list sorted from left to right.
TEST_F(LevelManagerTest, CheckpointsAreSortedByX) {
    Load();
    ASSERT_EQ(lm()._checkpoints.size(), 3u);
    EXPECT_EQ(CheckpointX(0), 0);
    EXPECT_EQ(CheckpointX(1), 10);
    EXPECT_EQ(CheckpointX(2), 20);
    EXPECT_EQ(lm()._currentCheckpointIndex, 0);
}

TEST_F(LevelManagerTest, ACheckpointIsPassedOnlyOnceThePlayerIsBeyondIt) {
    StartPlaying();
    gm().AddPoint(40);
    gm().AddCoin(3);
    gm().AddBullet(-2);
    MovePlayerTo(10.0f);
    Run(1);
    EXPECT_EQ(lm()._currentCheckpointIndex, 0) << "d = 0 is not past";
    EXPECT_EQ(audio->Count("checkpoint"), 0);
    // Standing exactly on the checkpoint for five seconds still does not pass it, and brings the
    // timer from 120 to the 115 saved below.
    RunSeconds(5);
    MovePlayerTo(10.01f);
    Run(1);
    EXPECT_EQ(lm()._currentCheckpointIndex, 1);
    EXPECT_EQ(lm().saveTimerCheckPoint, lm().currentTimer);
    EXPECT_EQ(lm().saveTimerCheckPoint, 115);
    EXPECT_EQ(gm().savePointCheckPoint, 40);
    EXPECT_EQ(gm().saveCoinCheckPoint, 3);
    // The level starts with 10 shots and two were taken away above.
    EXPECT_EQ(gm().saveBulletCheckPoint, 8);
    EXPECT_EQ(audio->Count("checkpoint"), 1);
}

// At x = 30 the checkpoints at 10 and 20 are both behind the player: the first frame moves the
// index to 1, the second to 2. Each step plays the sound once, hence two in all.
TEST_F(LevelManagerTest, SkippedCheckpointsAdvanceOnePerFrameAndNeverGoBack) {
    StartPlaying();
    MovePlayerTo(30);
    Run(1);
    EXPECT_EQ(lm()._currentCheckpointIndex, 1);
    Run(1);
    EXPECT_EQ(lm()._currentCheckpointIndex, 2);
    MovePlayerTo(-10);
    Run(5);
    EXPECT_EQ(lm()._currentCheckpointIndex, 2);
    EXPECT_EQ(audio->Count("checkpoint"), 2);
}

// At x = 25 the nearest checkpoint to the left is the one at 20, index 2. A listener at -5 has
// none to its left and registers nowhere.
TEST_F(LevelManagerTest, ListenersRegisterWithTheRightmostCheckpointAtOrLeftOfThem) {
    Load();
    CountingListener* at10 = AddListener(10);
    CountingListener* at25 = AddListener(25);
    CountingListener* left = AddListener(-5);
    Run(1);  // the level manager's Start registers them
    auto count = [&](int i, CountingListener* l) {
        int n = 0;
        for (auto& r : lm()._checkpoints[i]->listListener) n += r.get() == l;
        return n;
    };
    EXPECT_EQ(count(1, at10), 1);
    EXPECT_EQ(count(2, at25), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(count(i, left), 0);
}

TEST_F(LevelManagerTest, ContinueRespawnsAtTheCurrentCheckpointWithItsTimeAndCounters) {
    Load();
    CountingListener* first = AddListener(1);
    CountingListener* second = AddListener(12);
    Run(121);
    // With 120 seconds at the start, 45 played leave the 75 that the checkpoint saves. The points
    // and coins added after it, and ten more seconds, must be gone after Continue.
    RunSeconds(45);
    gm().AddPoint(75);
    gm().AddCoin(4);
    MovePlayerTo(10.5f);
    Run(1);
    ASSERT_EQ(lm().saveTimerCheckPoint, 75);
    gm().AddPoint(500);
    gm().AddCoin(20);
    RunSeconds(10);
    lm().KillPlayer();
    EXPECT_FALSE(engine->FindObjectOfType<CameraFollow>()->isFollowing);
    RunSeconds(1.5);
    EXPECT_TRUE(MenuManager::Instance(*engine)->Gameover->activeSelf());
    // Taken just before Continue, so that resets from earlier in the run do not count.
    int firstBefore = first->resets;
    MenuManager::Instance(*engine)->GotoCheckPoint();
    EXPECT_EQ(gm().State, State::Playing);
    EXPECT_EQ(gm().Point, 75);
    EXPECT_EQ(gm().Coin, 4);
    EXPECT_EQ(gm().Bullet, 10);
    EXPECT_EQ(lm().currentTimer, 75);
    EXPECT_EQ(player().transform().position(), (Vec3{10, 3, 0}));
    EXPECT_TRUE(player().isPlaying);
    EXPECT_EQ(player().Health, player().maxHealth);
    EXPECT_TRUE(engine->FindObjectOfType<CameraFollow>()->isFollowing);
    EXPECT_EQ(second->resets, 1) << "the current checkpoint's listeners reset";
    EXPECT_EQ(first->resets, firstBefore) << "listeners of earlier checkpoints keep their state";
    EXPECT_TRUE(MenuManager::Instance(*engine)->GUI->activeSelf());
    RunSeconds(1);
    EXPECT_EQ(lm().currentTimer, 74);
}

TEST_F(LevelManagerTest, ACheckpointPassedWithZeroPointsRestoresTheStoredValues) {
    store().SetInt("Coins", 30);
    store().SetInt("Points", 0);
    StartPlaying();
    gm().AddCoin(5);
    MovePlayerTo(11);
    Run(1);
    // The snapshot does hold 35 coins, the 30 stored and 5 collected, but with 0 points beside
    // them it is not used.
    ASSERT_EQ(gm().saveCoinCheckPoint, 35);
    gm().AddCoin(5);
    lm().KillPlayer();
    gm().GotoCheckPoint();
    EXPECT_EQ(gm().Coin, 30) << "the snapshot holds 0 points, so the store's values come back";
    EXPECT_EQ(gm().Bullet, 10);
}

TEST_F(LevelManagerTest, ContinuingWithNoCheckpointPassedStartsAtTheLeftmostWithTheFullTime) {
    StartPlaying();
    RunSeconds(30);
    lm().KillPlayer();
    gm().GotoCheckPoint();
    EXPECT_EQ(lm().currentTimer, 120);
    EXPECT_EQ(player().transform().position(), (Vec3{0, 3, 0}));
}

TEST_F(LevelManagerTest, InTheLastLevelOfAWorldContinueRestartsTheLevel) {
    StartPlaying();
    lm().isLastLevelOfWorld = true;
    lm().KillPlayer();
    MenuManager::Instance(*engine)->GotoCheckPoint();
    // A Ref turns false once its object is destroyed, so it can show the reload where a plain
    // pointer would dangle.
    Ref<GameManager> before(GameManager::Instance(*engine));
    EXPECT_TRUE(engine->Find("LoadingScreen")) << "the loading screen shows until the load";
    Run(1);
    EXPECT_FALSE(before) << "the level was loaded again";
    EXPECT_EQ(gm().State, State::Menu);
    EXPECT_EQ(engine->currentScene().name, "flow-fixture");
}

}  // namespace
}  // namespace kelp::testing
