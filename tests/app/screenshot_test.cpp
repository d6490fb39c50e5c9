// The game executable's headless screenshots: PNG files of chosen frames on the way to the
// usual report, and clear errors for requests it cannot meet.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "game_process.h"

namespace {

namespace fs = std::filesystem;

using kelp::testing::GameRun;

GameRun Game(const std::string& args, const std::string& env = "") {
    return kelp::testing::RunGame(args, env);
}

// Tests for the three letters at bytes 1 to 3, since the signature opens with a non-text byte. A
// missing file, or one shorter than eight bytes, leaves the stream failed and so counts as no PNG.
bool IsPng(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    return in && std::string(sig + 1, 3) == "PNG";
}

class ScreenshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in folders of
        // their own.
        dir = fs::temp_directory_path() /
              ("kelp-shots-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run with the same process id may have left files behind, and an old PNG or
        // report would let a later existence check pass. Removing a path that is not there is no
        // error.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Starts with a space, so it can be joined straight onto the last argument.
    std::string Common() {
        return " --data-dir " + (dir / "data").string() + " --report " + (dir / "r.json").string();
    }
    fs::path dir;
};

TEST_F(ScreenshotTest, WritesEachRequestedFrameAndStillReports) {
    // Frames 0 and 30 are the two ends of a 30-frame run, and both must be accepted: the state
    // before the first step and the one after the last.
    GameRun r = Game("--headless --scene flow-fixture --frames 30 --screenshot " +
                     (dir / "a.png").string() + " --at-frame 0 --screenshot " +
                     (dir / "b.png").string() + " --at-frame 30" + Common());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(IsPng(dir / "a.png"));
    EXPECT_TRUE(IsPng(dir / "b.png"));
    std::ifstream in(dir / "r.json");
    // With exceptions turned off, a missing or broken report parses to a discarded value. The
    // object check then ends the test before any field is looked up.
    nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["frames"], 30);
    EXPECT_EQ(report["scene"], "flow-fixture");
    ASSERT_EQ(report["screenshots"].size(), 2u);
    EXPECT_EQ(report["screenshots"][1]["frame"], 30);
}

TEST_F(ScreenshotTest, RequestsItCannotMeetFailBeforeTheRun) {
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {"--screenshot " + (dir / "x.png").string(), "--at-frame"},
        {"--screenshot " + (dir / "x.png").string() + " --at-frame 50", "outside the run"},
        {"--screenshot " + (dir / "no" / "x.png").string() + " --at-frame 1", "no folder"},
        {"--screenshot " + (dir / "x.png").string() + " --at-frame -3", "--at-frame"},
    };
    // The run has 10 frames, so 50 lies outside it. The other cases lack a frame, name a folder
    // that was never made, or give a negative frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        GameRun r = Game("--headless --scene flow-fixture --frames 10 " + c.args + Common());
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir / "x.png"));
        // No report means that the program refused before playing, not after.
        EXPECT_FALSE(fs::exists(dir / "r.json"));
    }
}

TEST_F(ScreenshotTest, WithoutADisplayPlayRunsTheHeadlessDemo) {
    const char* machines[] = {
        // A video driver that does not exist.
        "SDL_VIDEODRIVER=kelp-no-display ",
        // No display at all: SDL falls back to a driver that draws nowhere.
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ",
    };
    for (const char* env : machines) {
        SCOPED_TRACE(env);
        // Both rounds write to the same path, so the first round's report would otherwise satisfy
        // the second round's check.
        fs::remove(dir / "r.json");
        // There is no --headless here: falling back to the demo has to be the program's own
        // decision.
        GameRun r = Game("--frames 20 --data-dir " + (dir / "data").string() + " --report " +
                             (dir / "r.json").string(),
                         env);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
        EXPECT_TRUE(fs::exists(dir / "r.json"));
    }
}

// The demo never spends the player's save: every run plays the same, and the data directory's
// store stays as it was (absent if it was absent).
TEST_F(ScreenshotTest, TheDemoPlaysTheSameEveryTimeAndLeavesThePlayersStoreAlone) {
    const fs::path data = dir / "data";
    // Plays one demo and returns its report without the parts that vary with the data directory.
    // It uses EXPECT because a fatal ASSERT returns void, which a lambda with a result cannot do.
    auto runDemo = [&] {
        fs::remove(dir / "r.json");
        GameRun r = Game("--data-dir " + data.string() + " --report " + (dir / "r.json").string(),
                         "SDL_VIDEODRIVER=kelp-no-display ");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream in(dir / "r.json");
        nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
        report.erase("lines");  // the log names the data directory's files
        report.erase("log");
        return report;
    };
    const nlohmann::json first = runDemo();
    // Without this, demos that all stopped early in the same way would still compare equal.
    ASSERT_EQ(first["state"], "Finish") << first.dump();
    EXPECT_FALSE(fs::exists(data / "store.sqlite")) << "absent before, absent after";

    // A player's store with progress of its own, then ten demos in a row.
    std::string before;
    {
        // An ordinary headless run on the same data directory creates the store that the demos
        // must then leave alone.
        GameRun r = Game("--headless --scene flow-fixture --frames 5 --data-dir " + data.string());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::ifstream in(data / "store.sqlite", std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(before.empty());
    }
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // The first report came from a run with no store, so equality also shows that the player's
        // progress does not leak into the demo.
        EXPECT_EQ(runDemo(), first);
    }
    // Compares raw bytes, so even a write that left the stored values equal could show up.
    std::ifstream in(data / "store.sqlite", std::ios::binary);
    std::string after(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(after, before);
}

}  // namespace
