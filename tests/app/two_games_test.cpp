// Two games in one process are two independent games: each engine has its own store, saved
// values, managers, random streams and services.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/sorting_layers.h"
#include "engine/store/key_value_store.h"
#include "game/accounts/auth_manager.h"
#include "game/flow/game_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_settings.h"
#include "game/flow/global_value.h"
#include "game/flow/level_manager.h"
#include "game/flow/sound_manager.h"
#include "tests/game/recording_services.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

/// The parts of a report that belong to the game itself (the log is the process's).
json GameFields(const json& report) {
    // Copies just the fields that two runs of one replay must agree on. The report is const, so
    // every key listed has to exist in it: a const lookup does not add a missing one.
    json out;
    for (const char* k :
         {"scene", "frames", "state", "lives", "coins", "points", "bullets", "timer", "player"})
        out[k] = report[k];
    return out;
}

// One game driven by hand: construct it, adjust the environment if needed, call Start once, then
// Step until it returns false. Because Step advances a single frame, a test can interleave two
// games.
struct Game {
    Game(const std::string& replayName, const fs::path& dataDir) {
        options.contentDir = KELP_CONTENT_DIR;
        options.inputFile = std::string(KELP_CONTENT_DIR) + "/replays/" + replayName + ".replay";
        fs::create_directories(dataDir);
        environment.storeFile = (dataDir / "store.sqlite").string();
    }
    bool Start(std::string& error) {
        // Must come before StartGame, since it fills the setup that StartGame receives and from
        // which Step takes its frame count and input.
        if (!PrepareRun(options, 600, setup, error)) return false;
        engine = std::make_unique<Engine>(options.contentDir);
        // The environment is moved from here, so a Game starts once, and services have to be put
        // in place before this call.
        return StartGame(*engine, std::move(environment), options, setup, error) != nullptr;
    }
    bool Step() {
        if (frame >= setup.frames) return false;
        InputFrame input;
        std::string error;
        // When the replay has no more input the frame is played with an empty one, so the game
        // runs on to its frame count. A replay that fails to read also ends up here, but leaves an
        // error text for the next check.
        if (setup.input && !setup.input->Next(input, error)) input = {};
        EXPECT_TRUE(error.empty()) << error;
        engine->Frame(input);
        ++frame;
        return true;
    }
    json Report() { return GameFields(BuildReport(*engine, frame)); }

    HeadlessOptions options;
    GameEnvironment environment;
    RunSetup setup;
    // Declared after the setup and the environment, so it is destroyed before them.
    std::unique_ptr<Engine> engine;
    long frame = 0;
};

class TwoGamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        // The name has no test in it, so the tests of one process share this folder in turn and
        // rely on it being cleared at both ends.
        dir = fs::temp_directory_path() / ("kelp-two-games-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Plays a replay to its end with no other game alive and returns the result as the reference.
    // The store gets a folder of its own, so it starts empty and cannot touch those of the paired
    // games.
    json Alone(const std::string& replay) {
        Game g(replay, dir / ("alone-" + replay));
        std::string error;
        EXPECT_TRUE(g.Start(error)) << error;
        while (g.Step()) {
        }
        return g.Report();
    }
    fs::path dir;
};

TEST_F(TwoGamesTest, TwoLevelsPlayedFrameByFrameSideBySideEndAsEachAlone) {
    const json alone1 = Alone("level-1-1");
    const json alone2 = Alone("level-1-2");
    // Both references must reach the finish, or the comparison below could match two games that
    // never got going.
    ASSERT_EQ(alone1["state"], "Finish");
    ASSERT_EQ(alone2["state"], "Finish");

    Game a("level-1-1", dir / "a"), b("level-1-2", dir / "b");
    std::string error;
    ASSERT_TRUE(a.Start(error)) << error;
    ASSERT_TRUE(b.Start(error)) << error;
    for (bool more = true; more;) {
        more = a.Step();
        // The call to b.Step() stands on the left of the ||, so it runs even when a has more
        // frames. Swapped, b would stand still until a had ended. The loop ends on the pass where
        // both return false.
        more = b.Step() || more;
    }
    EXPECT_EQ(a.Report(), alone1);
    EXPECT_EQ(b.Report(), alone2);
    // Each wrote its own store.
    EXPECT_EQ(LocalStore(*a.engine).GetInt(GlobalValue::Coins, -1), alone1["coins"].get<int>());
    // The fallback of -1 makes a missing key differ from a stored count of zero.
    EXPECT_EQ(LocalStore(*b.engine).GetInt(GlobalValue::Coins, -1), alone2["coins"].get<int>());
}

TEST_F(TwoGamesTest, AFinishedLevelSavesTheRecordAndCountsThePlayThroughTheServiceSlots) {
    testing::RecordingServices fakes;
    Game g("level-1-1", dir / "fakes");
    // Set before Start, which hands the environment over to the engine.
    g.environment.services.record = fakes.record;
    g.environment.services.accounts = fakes.accounts;
    std::string error;
    ASSERT_TRUE(g.Start(error)) << error;
    // The record is written for a signed-in player only.
    fakes.SignInTo(*g.engine);
    while (g.Step()) {
    }
    ASSERT_EQ(g.Report()["state"], "Finish");
    // One finish, counted once toward the next interstitial.
    EXPECT_EQ(LocalStore(*g.engine).GetInt("AdsCounter", -1), 1);
    // Every death saves too; the finish saves last.
    ASSERT_FALSE(fakes.record->saves.empty());
    const auto& items = fakes.record->saves.back();
    // The checks below go by position, so adding or reordering saved items means changing the
    // indexes here too.
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0].first, "coins");
    // std::get throws if the item holds another type, so this checks the stored type as well as
    // the value.
    EXPECT_EQ(std::get<int32_t>(items[0].second), g.Report()["coins"].get<int>());
    EXPECT_EQ(items[5].first, "worldUnlocked1");
    EXPECT_EQ(std::get<int32_t>(items[5].second), 2) << "finishing 1-1 opens 1-2";
    EXPECT_EQ(items[11].first, "unlockedItems");
    EXPECT_EQ(std::get<std::string>(items[11].second).size(), 30u) << "10 of each kind";
    EXPECT_EQ(std::get<std::string>(items[12].second), "0") << "no rewarded ad claimed";
    EXPECT_EQ(items[13].first, "dateAccCreated");

    // Change everything that a game keeps, then destroy the engine: a new one starts clean.
    GlobalValue::Of(*g.engine).worldPlaying = 3;
    GameSettings::Of(*g.engine).musicVolume = 0.25f;
    // Moves the stream away from its starting seed, so that a leak into the next engine would show
    // in its first draw.
    GameplayRandom(*g.engine).Seed(99);
    // The old engine is gone before the new one is built, so anything that survived would have to
    // live outside the engine.
    g.engine.reset();

    Engine fresh(KELP_CONTENT_DIR);
    EXPECT_EQ(GameManager::Instance(fresh), nullptr);
    EXPECT_EQ(LevelManager::Instance(fresh), nullptr);
    EXPECT_EQ(SoundManager::Instance(fresh), nullptr);
    EXPECT_EQ(GlobalValue::Of(fresh).worldPlaying, 1);
    EXPECT_EQ(GlobalValue::Of(fresh).levelPlaying, 1);
    EXPECT_FALSE(LocalStore(fresh).HasKey(GlobalValue::Coins));
    EXPECT_FLOAT_EQ(GameSettings::Of(fresh).musicVolume, 1.0f);
    // A new engine's first draw equals that of a stream seeded with 1, so neither the 99 above nor
    // the draws of the finished level carried over.
    EXPECT_EQ(GameplayRandom(fresh).NextU64(), RandomStream(1).NextU64());
    // The fake record service belonged to the old game's environment; the new engine reports its
    // own default.
    EXPECT_EQ(Services(fresh).record->kind(), "unconfigured");
    EXPECT_EQ(Services(fresh).ads->kind(), "embedded");
    EXPECT_EQ(SortingLayers::Of(fresh).names(), SortingLayers().names());
}

}  // namespace
}  // namespace kelp
