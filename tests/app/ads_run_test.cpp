// The ads through the executable: the menu's claim with a clock given, the same twice; the
// scripted outcomes; a bad outcomes file is refused before anything runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/store/sqlite_store.h"
#include "game_process.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kelp::testing::RunGame;

// Runs the game executable in a temporary folder of the test's own, named by process id and test
// name, and judges it by the JSON report it writes. Run gives the data folder and the report file
// the same `name`, so two names are two players who share nothing stored. A test can also fill the
// folder of a name beforehand, and the game then starts from that store, as the interstitial test
// does.
class AdsRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kelp-ads-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder under the same process id, and its stored
        // ad timer would change the outcome.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    json Run(const std::string& name, const std::string& args) {
        auto run = RunGame(args + " --data-dir " + (dir / name).string() + " --report " +
                           (dir / (name + ".json")).string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::ifstream in(dir / (name + ".json"));
        // Without exceptions a missing or broken report comes back as a discarded value, which
        // is_object() answers with false.
        return json::parse(in, nullptr, false);
    }
    fs::path dir;
};

TEST_F(AdsRunTest, TheMenuClaimWatchesTheRewardedAdAndCountsDownTheSameEveryRun) {
    const std::string args = "--headless --dev-tools --input " KELP_CONTENT_DIR
                             "/replays/menu-ads.replay --clock 2026-12-18T08:00:00.0000000+00:00";
    json a = Run("first", args);
    // Needs a name of its own: in the first run's data folder the game would find the claim
    // already made and its timer running.
    json b = Run("second", args);
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(a["scene"], "MainMenu");
    EXPECT_EQ(a["log"]["error"], 0) << a["lines"].dump(1);
    EXPECT_EQ(a["ads"]["shown"], json::parse(R"([{"unit": "Rewarded_Android", "state": "Completed"}])"));
    const std::string label = a["ads"]["rewardLabel"];
    // A text such as "04m 59s" fits; the seconds are left open.
    EXPECT_TRUE(label.size() == 7 && label.substr(0, 3) == "04m" && label.back() == 's') << label;
    EXPECT_EQ(a["ads"]["rewardInteractable"], false);
    EXPECT_EQ(a["ads"]["banner"]["unit"], "Banner_Android");
    EXPECT_TRUE(a["store"]["keys"].contains("StartRewAdsTimer"));
    EXPECT_GT(a["store"]["keys"]["Coins"].get<int>(), 4);
    // Compares the whole reports, log lines included, so nothing that differs between runs, such
    // as a folder's path or the real time, may get into a report.
    EXPECT_EQ(a, b);
}

TEST_F(AdsRunTest, ScriptedOutcomesAndABadScript) {
    // The unnamed stream closes at the end of the statement, so the script is on disk before the
    // game starts.
    std::ofstream(dir / "skip.txt") << "show rewarded skip 30\n";
    json r = Run("skip", "--headless --input " KELP_CONTENT_DIR "/replays/menu-ads.replay --ads " +
                             (dir / "skip.txt").string());
    EXPECT_EQ(r["ads"]["shown"], json::parse(R"([{"unit": "Rewarded_Android", "state": "Skipped"}])"));
    // A skipped ad earns nothing: the claim stays open and no countdown is stored.
    EXPECT_EQ(r["ads"]["rewardLabel"], "Claim Now!");
    EXPECT_FALSE(r["store"]["keys"].contains("StartRewAdsTimer"));

    std::ofstream(dir / "bad.txt") << "init ok\nshow rewarded complete soon\n";
    // Started with RunGame directly, because Run expects exit code 0 and a report.
    auto bad = RunGame("--headless --scene MainMenu --frames 5 --data-dir " +
                       (dir / "bad").string() + " --ads " + (dir / "bad.txt").string());
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.output.find("line 2: show ... complete needs a frame count"), std::string::npos)
        << bad.output;
}

TEST_F(AdsRunTest, TheThirdFinishShowsTheInterstitialOverTheFinishedLevel) {
    // Two finishes counted before: the interstitial comes at level 1-1's flag.
    fs::create_directories(dir / "level");
    {
        // "level" has to match the name given to Run below. The inner block ends the store's life,
        // so that the file is closed before the game opens it.
        auto opened = kelp::OpenSqliteStore((dir / "level" / "store.sqlite").string());
        ASSERT_TRUE(opened.store) << opened.error;
        opened.store->SetInt("AdsCounter", 2);
        opened.store->Flush();
    }
    json third = Run("level", "--headless --input " KELP_CONTENT_DIR "/replays/level-1-1.replay");
    EXPECT_EQ(third["state"], "Finish");
    EXPECT_EQ(third["ads"]["onScreen"]["kind"], "interstitial") << third["lines"].dump(1);
    // The third finish shows the ad and starts the count again from 0.
    EXPECT_EQ(third["store"]["keys"]["AdsCounter"], 0);
}

}  // namespace
