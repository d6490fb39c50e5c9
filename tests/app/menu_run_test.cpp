// The executable's way in: with no scene it starts at the start screen, whose probe leads to
// the menu; the menu's Developer section is there only with --dev-tools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "game_process.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using kelp::testing::GameRun;
using kelp::testing::RunGame;

class MenuRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kelp-menu-run-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Data() const { return (dir / "data").string(); }
    std::string ReportFile() const { return (dir / "r.json").string(); }
    json Report() {
        std::ifstream in(dir / "r.json");
        return json::parse(in, nullptr, false);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    static bool HasLine(const json& report, const std::string& part) {
        for (const auto& l : report["lines"])
            if (l.get<std::string>().find(part) != std::string::npos) return true;
        return false;
    }
    fs::path dir;
};

TEST_F(MenuRunTest, WithoutASceneTheGameStartsAtTheStartScreen) {
    GameRun r =
        RunGame("--headless --frames 10 --data-dir " + Data() + " --report " + ReportFile());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    json rep = Report();
    EXPECT_EQ(rep["scene"], "Start");
    EXPECT_EQ(rep["log"]["error"], 0);
}

TEST_F(MenuRunTest, PlayOnTheStartScreenLeadsToTheMenuAndALevelsHomeBackToIt) {
    // Enter on the Play the probe offers; later, Home on a level's pause panel.
    const std::string replay = Write("play.replay",
                                     "kelp-replay 2\nseed 1\nscene Start\nframes\n*5 .\n"
                                     "+key:Enter\n*10 .\n");
    GameRun r = RunGame("--headless --input " + replay + " --data-dir " + Data() + " --report " +
                        ReportFile());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Report()["scene"], "MainMenu");
    EXPECT_EQ(Report()["log"]["error"], 0);
    const std::string home = Write("home.replay",
                                   "kelp-replay 2\nseed 1\nscene level-1-1\nframes\n*130 .\n"
                                   "+Pause\n*5 .\n+key:Down\n.\n+key:Down\n.\n+key:Down\n.\n"
                                   "+key:Enter\n*10 .\n");
    r = RunGame("--headless --input " + home + " --data-dir " + Data() + " --report " +
                ReportFile());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Report()["scene"], "MainMenu");
    EXPECT_EQ(Report()["log"]["error"], 0);
}

TEST_F(MenuRunTest, AProbeThatFailsKeepsThePlayerOnTheStartScreenUntilTryAgainWorks) {
    const std::string replay = Write("retry.replay",
                                     "kelp-replay 2\nseed 1\nscene Start\nframes\n*5 .\n"
                                     "+key:Enter\n*10 .\n+key:Enter\n*10 .\n");
    struct Case {
        const char* fault;
        const char* scene;
    } cases[] = {{"fail", "Start"}, {"fail-once", "MainMenu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        GameRun r = RunGame(
            "--headless --input " + replay + " --data-dir " + Data() + " --report " + ReportFile(),
            std::string("KELP_PROBE_FAULT=") + c.fault + " ");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        json rep = Report();
        EXPECT_EQ(rep["scene"], c.scene);
        EXPECT_TRUE(HasLine(rep, "The game server did not answer"));
        EXPECT_EQ(rep["log"]["error"], 0);
    }
    GameRun bad = RunGame("--headless --frames 1 --data-dir " + Data(), "KELP_PROBE_FAULT=maybe ");
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.output.find("KELP_PROBE_FAULT must be fail or fail-once"), std::string::npos);
}

TEST_F(MenuRunTest, TheDeveloperSectionIsInTheMenuOnlyWithDevTools) {
    for (bool tools : {false, true}) {
        SCOPED_TRACE(tools ? "--dev-tools" : "without");
        GameRun r = RunGame(std::string("--headless --scene MainMenu --frames 60 ") +
                            (tools ? "--dev-tools " : "") + "--data-dir " + Data() + " --report " +
                            ReportFile());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        json rep = Report();
        EXPECT_EQ(rep["scene"], "MainMenu");
        EXPECT_EQ(HasLine(rep, "Developer tools on"), tools);
        EXPECT_EQ(rep["log"]["error"], 0);
    }
    // The flag is for the run: the settings file never says so.
    std::ifstream settings(fs::path(Data()) / "settings.json");
    if (settings) {
        json s = json::parse(settings, nullptr, false);
        EXPECT_NE(s.value("developer", json::object()).value("tools", false), true);
    }
}

}  // namespace
