// Every shipped level replay played through the game executable reaches the finish flag, with
// nothing logged as an error on the way. A level edit that breaks the route (a wall moved, a
// gap widened, a platform's path changed) or makes the map fail to load shows up here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_process.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::vector<fs::path> LevelReplays() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::path(KELP_CONTENT_DIR) / "replays")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("level-", 0) == 0 && e.path().extension() == ".replay")
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// The level scenes of scenes.json ("level-W-L").
std::vector<std::string> ListedLevels() {
    std::ifstream in(fs::path(KELP_CONTENT_DIR) / "scenes" / "scenes.json");
    json list = json::parse(in);
    std::vector<std::string> out;
    for (const json& s : list["scenes"]) {
        const std::string name = s.is_string() ? s.get<std::string>() : s.value("name", "");
        if (name.rfind("level-", 0) == 0) out.push_back(name);
    }
    return out;
}

TEST(LevelReplaysTest, EveryLevelShipsAReplay) {
    std::vector<std::string> names;
    for (const fs::path& p : LevelReplays()) names.push_back(p.stem().string());
    std::vector<std::string> levels = ListedLevels();
    for (const char* level : {"level-1-1", "level-1-2", "level-1-3", "level-1-4", "level-2-1",
                              "level-2-2", "level-2-3", "level-3-1", "level-3-2", "level-3-3"})
        EXPECT_NE(std::find(levels.begin(), levels.end(), level), levels.end())
            << level << " is not in scenes.json";
    for (const std::string& level : levels)
        EXPECT_NE(std::find(names.begin(), names.end(), level), names.end())
            << level << " has no replay";
}

TEST(LevelReplaysTest, EveryLevelReplayReachesTheFlagWithoutErrors) {
    const std::vector<fs::path> replays = LevelReplays();
    ASSERT_FALSE(replays.empty());
    for (const fs::path& replay : replays) {
        SCOPED_TRACE(replay.filename().string());
        // A fresh data folder each time, so that no stored progress carries over.
        fs::path dir =
            fs::temp_directory_path() /
            ("kelp-level-replay-" + std::to_string(::getpid()) + "-" + replay.stem().string());
        fs::remove_all(dir);
        fs::create_directories(dir);
        kelp::testing::GameRun run = kelp::testing::RunGame(
            "--headless --input " + replay.string() + " --data-dir " + (dir / "data").string() +
            " --report " + (dir / "r.json").string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::ifstream in(dir / "r.json");
        json report = json::parse(in, nullptr, false);
        ASSERT_TRUE(report.is_object()) << run.output;
        EXPECT_EQ(report.value("state", ""), "Finish") << report.dump(2);
        EXPECT_EQ(report["log"].value("error", -1), 0) << report["lines"].dump(2);
        EXPECT_EQ(report.value("scene", ""), replay.stem().string());
        ASSERT_TRUE(report["player"].is_object());
        EXPECT_GT(report["player"].value("health", 0), 0);
        // A boss level is won by its boss's death (it has no flag).
        for (const json& boss : report.value("bosses", json::array()))
            EXPECT_TRUE(boss.value("isDead", false)) << boss.dump();
        if (replay.stem().string().back() == '4') {
            EXPECT_FALSE(report.value("bosses", json::array()).empty()) << "a boss level";
            EXPECT_EQ(report.value("music", ""), "boss") << "the fight turned the music";
        }
        fs::remove_all(dir);
    }
}

}  // namespace
