// The shipped tour of the menus, played through the executable with the developer tools on:
// start screen, test mode, a sandbox top-up, World 2 bought, character 2 bought and equipped,
// level 1-1 played to the flag with it, Home, a life and skill shots bought, coins converted.
// It ends in the menu with exactly what those steps store, and nothing logged as an error on
// the way. A moved panel or a changed price breaks it: tools/menus/make_menu_tour.py remakes it.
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

TEST(MenuTourReplayTest, TheTourEndsInTheMenuWithItsPurchasesStoredAndNoErrors) {
    const fs::path dir =
        fs::temp_directory_path() / ("kelp-menu-tour-replay-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string replay = std::string(KELP_CONTENT_DIR) + "/replays/menu-tour.replay";
    kelp::testing::GameRun run =
        kelp::testing::RunGame("--headless --dev-tools --input " + replay + " --data-dir " +
                               (dir / "data").string() + " --report " + (dir / "r.json").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(dir / "r.json");
    const json report = json::parse(in, nullptr, false);
    fs::remove_all(dir);
    ASSERT_TRUE(report.is_object()) << run.output;

    EXPECT_EQ(report.value("scene", ""), "MainMenu");
    const json keys = report["store"]["keys"];
    EXPECT_EQ(report["store"]["status"], "ok");
    struct Key {
        const char* name;
        int value;
    } expected[] = {
        {"WorldUnlocked1", 2},      // level 1-1 finished opens 1-2
        {"WorldUnlocked2", 1},      // World 2 bought
        {"Character2", 1},          // bought
        {"choosenCharacterID", 2},  // and equipped
        {"Lives", 11},              // one bought
        {"KELPBucks", 9599},        // test mode's 9999, the top-up's 100, World 2's 500 spent
    };
    for (const Key& k : expected) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(keys.contains(k.name)) << keys.dump(2);
        EXPECT_EQ(keys[k.name], k.value);
    }

    // What the steps without a key of their own leave in the log: the equip, the sandbox's
    // grant, the conversion of the typed amount.
    const char* said[] = {"Equipped Character: 2", "granted: 100 KELP Bucks",
                          "Converted 60 coins into 12 skill shots"};
    for (const char* part : said) {
        bool found = false;
        for (const json& l : report["lines"])
            found = found || l.get<std::string>().find(part) != std::string::npos;
        EXPECT_TRUE(found) << part << " in " << report["lines"].dump(2);
    }
    for (const json& l : report["lines"]) {
        const std::string line = l.get<std::string>();
        EXPECT_NE(line.rfind("error:", 0), 0u) << line;
        EXPECT_NE(line.rfind("warning:", 0), 0u) << line;
    }
    EXPECT_EQ(report["log"].value("error", -1), 0);
    EXPECT_EQ(report["log"].value("warning", -1), 0);
}

}  // namespace
