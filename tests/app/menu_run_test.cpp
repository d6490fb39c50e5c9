// The executable's way in: with no scene it starts at the start screen, whose probe leads to
// the menu; the menu's Developer section is there only with --dev-tools; the menu leads to a
// level and the level back to the menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "game_process.h"
#include "tests/game/recording_services.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using kelp::testing::GameRun;
using kelp::testing::RunGame;

// Checks the way between start screen, menu and levels, by two means. The fixture's tests start
// the executable through RunGame, mostly with replays they write themselves, and read its JSON
// report. Runs within one test share the data folder and overwrite the same report file, so
// Report() has to be called before the next run. The tour test at the end calls RunHeadless in its
// own process instead, where a callback can look into the store and at the menu's buttons while
// the game runs.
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
        // A missing or broken report gives a discarded value instead of an exception.
        return json::parse(in, nullptr, false);
    }
    std::string Write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes here, so the text is complete before the returned
        // path is handed to the game.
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
    // No input is given, so nothing presses Play and the game has to be on the start screen still.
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
    // Played on the data folder the first run left. The three Downs move the pause panel's
    // selection to Home, and Enter presses it.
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
    // One replay serves both cases. With "fail" both Enters press Try again in vain; with
    // "fail-once" the first Enter tries again with success and the second presses Play.
    const std::string replay = Write("retry.replay",
                                     "kelp-replay 2\nseed 1\nscene Start\nframes\n*5 .\n"
                                     "+key:Enter\n*10 .\n+key:Enter\n*10 .\n");
    struct Case {
        const char* fault;
        const char* scene;
    } cases[] = {{"fail", "Start"}, {"fail-once", "MainMenu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // RunGame puts the variable directly before the command, so the text needs its closing
        // space.
        GameRun r = RunGame(
            "--headless --input " + replay + " --data-dir " + Data() + " --report " + ReportFile(),
            std::string("KELP_PROBE_FAULT=") + c.fault + " ");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        json rep = Report();
        EXPECT_EQ(rep["scene"], c.scene);
        // The first probe fails in both cases, so both must tell the player, and the next check
        // wants that not logged as an error.
        EXPECT_TRUE(HasLine(rep, "The game server did not answer"));
        EXPECT_EQ(rep["log"]["error"], 0);
    }
    // A value outside the two known ones has to stop the game with a message, not be passed over
    // as no fault.
    GameRun bad = RunGame("--headless --frames 1 --data-dir " + Data(), "KELP_PROBE_FAULT=maybe ");
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.output.find("KELP_PROBE_FAULT must be fail or fail-once"), std::string::npos);
}

TEST_F(MenuRunTest, TheDeveloperSectionIsInTheMenuOnlyWithDevTools) {
    // The run with the tools comes last on the shared data folder, so the settings file read after
    // the loop is as that run left it.
    for (bool tools : {false, true}) {
        SCOPED_TRACE(tools ? "--dev-tools" : "without");
        GameRun r = RunGame(std::string("--headless --scene MainMenu --frames 60 ") +
                            (tools ? "--dev-tools " : "") + "--data-dir " + Data() + " --report " +
                            ReportFile());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        json rep = Report();
        EXPECT_EQ(rep["scene"], "MainMenu");
        // Checks both directions: the line must be there with the flag and must be absent without
        // it.
        EXPECT_EQ(HasLine(rep, "Developer tools on"), tools);
        std::vector<std::string> developer;
        bool play = false;
        for (const auto& b : rep["ui"]["buttons"]) {
            const std::string path = b["path"].get<std::string>();
            // Chosen by path, since labels such as "Reset" or "Load" do not tell the section. The
            // labels are compared as a list, so a button added, renamed or moved within the
            // section changes the expectation below.
            if (path.find("Developer") != std::string::npos) developer.push_back(b["label"]);
            play = play || path == "Menus/StartMenu/Buttons/Play";
        }
        EXPECT_TRUE(play) << rep["ui"].dump();
        if (tools)
            EXPECT_EQ(developer, (std::vector<std::string>{"Reset", "Unlock all", "Test mode",
                                                           "Load", "Show", "Hide"}));
        else
            EXPECT_TRUE(developer.empty()) << rep["ui"].dump();
        EXPECT_EQ(rep["log"]["error"], 0);
    }
    // The flag is for the run: the settings file never says so.
    std::ifstream settings(fs::path(Data()) / "settings.json");
    // No settings file at all is fine too, and a file without the entry counts as false.
    if (settings) {
        json s = json::parse(settings, nullptr, false);
        EXPECT_NE(s.value("developer", json::object()).value("tools", false), true);
    }
}

}  // namespace

namespace kelp {
namespace {

// The menu's part of a tour, played in this process so that the store can be read at the end:
// test mode, World 2 bought, World 1's first level played to the flag with its shipped
// replay's input, the finish panel's Home, and the level panel with level 2 open.
TEST(MenuTourTest, TestModeAWorldBoughtALevelFinishedAndBackHomeWithTheNextLevelOpen) {
    // The game runs in this test's process, so log lines captured by earlier tests are dropped
    // first.
    log::SetConsole(false);
    log::ClearCaptured();
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("kelp-menu-tour-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A click is a press and a release on a line each: click(75, 129) gives "pd0@75,129" and then
    // "pu0@75,129".
    auto click = [](int x, int y) {
        return "pd0@" + std::to_string(x) + "," + std::to_string(y) + "\npu0@" + std::to_string(x) +
               "," + std::to_string(y) + "\n";
    };
    std::ifstream level(std::string(KELP_CONTENT_DIR) + "/replays/level-1-1.replay");
    std::string line, levelFrames;
    bool inFrames = false;
    while (std::getline(level, line)) {
        if (inFrames) levelFrames += line + "\n";
        // Set after the copying step, so the "frames" line itself is left out and copying begins
        // with the line after it. The level replay's own header is dropped because the tour brings
        // one.
        inFrames = inFrames || line == "frames";
    }
    // A replay that could not be opened ends here too, before a tour without its level fails in a
    // less telling way.
    ASSERT_FALSE(levelFrames.empty());
    // Places in the scene data: Test mode, Play, World 2, World 1, Level 1, the finish panel's
    // Home. A level button's load replaces the scene at the flush of the frame after the click,
    // so the level's own input starts one frame later.
    const std::string tour = "kelp-replay 1\nseed 1\nscene MainMenu\nframes\n*10 .\n" +
                             click(410, 232) + "*5 .\n" + click(240, 131) + "*10 .\n" +
                             click(185, 129) + "*5 .\n" + click(75, 129) + "*10 .\n" +
                             click(135, 135) + ".\n" + levelFrames + "*900 .\n" + click(240, 198) +
                             "*5 .\n" + click(240, 131) + "*10 .\n" + click(75, 129) + "*10 .\n";
    std::ofstream(dir / "tour.replay") << tour;

    HeadlessOptions options;
    options.contentDir = KELP_CONTENT_DIR;
    options.inputFile = (dir / "tour.replay").string();
    GameEnvironment environment;
    // The tour's first click is on Test mode, a button of the Developer section, which the menu
    // has only with the tools on.
    environment.settings.developerToolsForRun = true;
    // The environment is moved into RunHeadless, so this shared pointer is what lets the callback
    // count the saves.
    auto record = std::make_shared<testing::RecordingRecord>();
    environment.services.record = record;
    // The starting values are the opposite of what is expected at the end, so a callback that
    // never reaches the store or the level panel fails the test.
    struct End {
        std::string scene;
        int bucks = -1, coins = -1, world1 = -1, world2 = -1;
        bool level2Playable = false, level3Playable = true;
        int savesBeforeTheLevel = -1;
    } end;
    // Each call overwrites what the one before noted, so `end` finally holds the state at the last
    // call.
    HeadlessResult r =
        RunHeadless(options, std::move(environment), [&](Engine& e, RenderSystem&, long) {
            KeyValueStore& store = LocalStore(e);
            end.scene = e.currentScene().name;
            // Taken once, at the first call inside the level, while the field is still -1. Saves
            // that the level or its finish make are therefore not counted.
            if (end.scene == "level-1-1" && end.savesBeforeTheLevel < 0)
                end.savesBeforeTheLevel = static_cast<int>(record->saves.size());
            end.bucks = store.GetInt("KELPBucks", -1);
            end.coins = store.GetInt("Coins", -1);
            end.world1 = store.GetInt("WorldUnlocked1", -1);
            end.world2 = store.GetInt("WorldUnlocked2", -1);
            // Outside the menu these objects may be missing, and the two flags then keep their
            // last values. The tour ends with World 1's level panel open, so the final values come
            // from there.
            if (GameObject* menus = e.Find("Menus"))
                if (GameObject* levels = menus->FindChild("LevelsChoose/Panel/World1")) {
                    auto playable = [&](const char* name) {
                        GameObject* b = levels->FindChild(name);
                        // An interactable button in a closed panel does not count: it must be
                        // active with all its parents.
                        return b && b->activeInHierarchy() &&
                               b->GetComponent<UIButton>()->interactable;
                    };
                    end.level2Playable = playable("Level 2");
                    end.level3Playable = playable("Level 3");
                }
        });
    // Removed before the checks, since a failed ASSERT leaves the test at once.
    fs::remove_all(dir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(end.scene, "MainMenu");
    // Test mode's 9999 less the 500 for World 2 leaves 9499.
    EXPECT_EQ(end.bucks, 9999 - 500);
    EXPECT_GT(end.coins, 9999) << "the level's coins on top of the test mode's";
    // Finishing the first level raises World 1 to 2, which opens Level 2 and leaves Level 3
    // closed; World 2 stands at 1 from the purchase alone.
    EXPECT_EQ(end.world1, 2);
    EXPECT_EQ(end.world2, 1);
    EXPECT_TRUE(end.level2Playable);
    EXPECT_FALSE(end.level3Playable);
    EXPECT_EQ(end.savesBeforeTheLevel, 2) << "test mode and the world each saved once";
    EXPECT_EQ(r.report["log"]["error"], 0);
}

}  // namespace
}  // namespace kelp
