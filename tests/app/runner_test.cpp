// The game executable run as a player or a script would: headless, with a data folder, a
// report and replays; bad input ends with a message and a non-zero exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "game_process.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using kelp::testing::GameRun;
using kelp::testing::RunGame;

class RunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kelp-runner-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    json Report() {
        std::ifstream in(dir / "r.json");
        return json::parse(in, nullptr, false);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    std::string Data() { return (dir / "data").string(); }
    fs::path dir;
};

TEST_F(RunnerTest, ATimedOutLevelReportsTheGameOver) {
    GameRun r = RunGame("--headless --scene flow-fixture --frames 7500 --data-dir " + Data() +
                        " --report " + (dir / "r.json").string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    json rep = Report();
    ASSERT_FALSE(rep.is_discarded());
    EXPECT_EQ(rep["scene"], "flow-fixture");
    EXPECT_EQ(rep["frames"], 7500);
    EXPECT_EQ(rep["state"], "Dead");
    EXPECT_EQ(rep["lives"], 9);
    EXPECT_EQ(rep["timer"], 0);
    EXPECT_EQ(rep["coins"], 0);
    EXPECT_EQ(rep["points"], 0);
    EXPECT_EQ(rep["bullets"], 10);
    EXPECT_EQ(rep["player"]["x"], 0.0);
    EXPECT_EQ(rep["log"]["error"], 0);
    int equipped = 0;
    for (auto& l : rep["lines"])
        equipped += l.get<std::string>().find("Equipped ") != std::string::npos;
    EXPECT_EQ(equipped, 3);
    EXPECT_TRUE(fs::exists(dir / "data" / "store.sqlite"));
    EXPECT_TRUE(fs::exists(dir / "data" / "kelp.log"));

    // The store keeps the lost life: a second run starts from it.
    r = RunGame("--headless --scene flow-fixture --frames 7500 --data-dir " + Data() +
                " --report " + (dir / "r.json").string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Report()["lives"], 8);
}

TEST_F(RunnerTest, AReplayGivesItsSceneAndLength) {
    std::string replay = Write(
        "short.replay", "kelp-replay 1\nseed 7\nscene flow-fixture\nframes\n*100 .\n+D\n*29 D\n");
    GameRun r = RunGame("--headless --input " + replay + " --data-dir " + Data() + " --report " +
                        (dir / "r.json").string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    json rep = Report();
    EXPECT_EQ(rep["frames"], 130);
    EXPECT_EQ(rep["scene"], "flow-fixture");
    EXPECT_EQ(rep["state"], "Playing");
    EXPECT_EQ(rep["timer"], 120);
}

TEST_F(RunnerTest, ThePlayerCourseReplayWallJumpsTakesDamageAndDiesInTheKillZone) {
    GameRun r = RunGame("--headless --input " KELP_CONTENT_DIR
                        "/replays/player-fixture.replay --data-dir " +
                        Data() + " --report " + (dir / "r.json").string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    json rep = Report();
    EXPECT_EQ(rep["scene"], "player-fixture");
    EXPECT_EQ(rep["state"], "Dead");
    EXPECT_EQ(rep["lives"], 9);
    EXPECT_EQ(rep["player"]["health"], 0);
    EXPECT_LT(rep["player"]["x"].get<float>(), -5) << "beyond the ledge";
    EXPECT_LT(rep["player"]["y"].get<float>(), -3) << "fell into the pit";
    EXPECT_GT(rep["timer"].get<int>(), 100);
    EXPECT_EQ(rep["log"]["error"], 0);
}

TEST_F(RunnerTest, TheTourReplayPausesRunsToTheFlagAndFinishes) {
    GameRun r = RunGame("--headless --input " KELP_CONTENT_DIR
                        "/replays/flow-fixture-tour.replay --data-dir " +
                        Data() + " --report " + (dir / "r.json").string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    json rep = Report();
    EXPECT_EQ(rep["state"], "Finish");
    EXPECT_EQ(rep["lives"], 10);
    EXPECT_GT(rep["player"]["x"].get<float>(), 28);
    EXPECT_EQ(rep["log"]["error"], 0);
}

TEST_F(RunnerTest, BadInputEndsWithAMessageAndLeavesTheStoreAlone) {
    ASSERT_EQ(RunGame("--headless --scene flow-fixture --frames 10 --data-dir " + Data()).exitCode,
              0);
    auto size = fs::file_size(dir / "data" / "store.sqlite");
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"--headless --scene no-such-level --frames 10", "Unknown scene \"no-such-level\""},
        {"--headless --input " + Write("unnamed.replay", "kelp-replay 1\nseed 1\nframes\n.\n"),
         "no scene given"},
        {"--headless --scene flow-fixture --frames ten", "--frames needs a whole number"},
        {"--headless --input " + Write("bad.replay", "kelp-replay 1\nframes\nD Jump\n"),
         "unknown key \"Jump\""},
        {"--headless --input " + (dir / "missing.replay").string(), "cannot read replay"},
        {"--bogus", "unknown or incomplete option --bogus"},
        {"--scaling stretch", "--scaling needs fill or pixel-perfect, not stretch"},
        {"--window-size 400x200", "--window-size needs WIDTHxHEIGHT, at least 480x270"},
        {"--window-size 1280", "--window-size needs WIDTHxHEIGHT"},
    };
    for (auto& c : cases) {
        GameRun r = RunGame(c.args + " --data-dir " + Data());
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
    EXPECT_EQ(fs::file_size(dir / "data" / "store.sqlite"), size);
}

TEST_F(RunnerTest, ADamagedStoreIsMovedAsideAndTheGameStarts) {
    fs::create_directories(dir / "data");
    Write("data/store.sqlite", "this is not a database");
    GameRun r = RunGame("--headless --scene flow-fixture --frames 10 --data-dir " + Data() +
                        " --report " + (dir / "r.json").string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    bool kept = false;
    for (auto& e : fs::directory_iterator(dir / "data"))
        if (e.path().filename().string().find("store.sqlite.damaged-") == 0) {
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            kept = ss.str() == "this is not a database";
        }
    EXPECT_TRUE(kept);
    EXPECT_EQ(Report()["log"]["error"], 1);
}

// A store the game cannot write: the run goes on, says so once in the log and in its report.
// Run as an unprivileged user where the test is root (file modes do not bind root).
TEST_F(RunnerTest, AStoreThatCannotBeWrittenIsReportedOnceAndPlayGoesOn) {
    const fs::path data = dir / "data";
    ASSERT_EQ(RunGame("--headless --scene flow-fixture --frames 5 --data-dir " + Data()).exitCode,
              0);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    fs::permissions(out, fs::perms::all);
    // As root, the game runs as nobody from a copy in the test's folder (the build tree may sit
    // in a folder only root can enter).
    std::string game = KELP_GAME_BINARY, content = KELP_CONTENT_DIR, prefix;
    if (::geteuid() == 0) {
        const fs::path copy = dir / "game";
        fs::create_directories(copy);
        fs::copy_file(game, copy / "kelp-game");
        fs::copy(content, copy / "content", fs::copy_options::recursive);
        game = (copy / "kelp-game").string();
        content = (copy / "content").string();
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    fs::permissions(data / "store.sqlite",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    // 7,500 frames: the fixture's timer runs out, the hero dies and lives and counters are
    // written again and again.
    GameRun r{-1, {}};
    {
        const std::string cmd = prefix + game + " --content " + content +
                                " --headless --scene flow-fixture --frames 7500 --data-dir " +
                                Data() + " --report " + (out / "r.json").string() + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        const int status = pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::permissions(data, fs::perms::owner_all);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(out / "r.json");
    json report = json::parse(in, nullptr, false);
    ASSERT_TRUE(report.is_object()) << r.output;
    EXPECT_EQ(report["store"]["status"], "read-only");
    EXPECT_EQ(report["state"], "Dead");
    int said = 0;
    for (const auto& line : report["lines"])
        said += line.get<std::string>().find("cannot be saved") != std::string::npos;
    EXPECT_EQ(said, 1) << report["lines"].dump(1);
}

}  // namespace
