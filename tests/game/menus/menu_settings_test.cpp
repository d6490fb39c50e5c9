/*
 * Checks how GameSettings reads and writes its JSON file, above all the backend name and the
 * developer-tools switch. The fixture gives a test a path in the temp directory with no file there
 * at the start. One test feeds Load a table of file texts and checks its result, the values left
 * behind and the error text. The other sends settings through Save and Load to show which of the
 * two tool flags reaches the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/log.h"
#include "game/flow/game_settings.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

class MenuSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        // The process id keeps test programs that run side by side off each other's file.
        path = (fs::temp_directory_path() /
                ("kelp-menu-settings-" + std::to_string(::getpid()) + ".json"))
                   .string();
        fs::remove(path);
    }
    void TearDown() override { fs::remove(path); }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // Load follows.
    void Write(const std::string& text) { std::ofstream(path) << text; }
    nlohmann::json Saved() {
        std::ifstream in(path);
        return nlohmann::json::parse(in);
    }
    std::string path;
};

TEST_F(MenuSettingsTest, TheBackendIsLocalAndTheDeveloperToolsOffUnlessTheFileSaysSo) {
    // A null `file` means none is written. The row with a URL as backend asks for tools and still
    // expects them off: a refused file must leave the defaults in place.
    struct Case {
        const char* file;
        bool ok;
        bool tools;
    } cases[] = {
        {nullptr, true, false},
        {R"({})", true, false},
        {R"({"backend": "local", "developer": {"tools": true}})", true, true},
        {R"({"developer": {"tools": false}})", true, false},
        {R"({"developer": {"tools": "yes"}})", false, false},
        {R"({"backend": "http://example.org", "developer": {"tools": true}})", false, false},
        {R"({"backend": 3})", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        fs::remove(path);
        if (c.file) Write(c.file);
        GameSettings s;
        std::string err;
        EXPECT_EQ(s.Load(path, err), c.ok) << err;
        EXPECT_EQ(s.backend, "local");
        EXPECT_EQ(s.developerTools, c.tools);
        EXPECT_EQ(s.DeveloperToolsOn(), c.tools);
        if (!c.ok) {
            // The error has to name the key at fault, which is "backend" for the rows that mention
            // it and "developer.tools" for the "yes" row.
            EXPECT_NE(err.find(c.file && std::string(c.file).find("backend") != std::string::npos
                                   ? "backend"
                                   : "developer.tools"),
                      std::string::npos)
                << err;
        }
    }
}

TEST_F(MenuSettingsTest, TheRunsFlagTurnsTheToolsOnWithoutEverBeingSaved) {
    GameSettings s;
    s.developerToolsForRun = true;
    std::string err;
    ASSERT_TRUE(s.Load(path, err)) << err;  // no file: the defaults, the run's flag kept
    EXPECT_TRUE(s.DeveloperToolsOn());
    ASSERT_TRUE(s.Save(path, err)) << err;
    EXPECT_EQ(Saved()["developer"]["tools"], false);
    EXPECT_EQ(Saved()["backend"], "local");
    // A second object has no run flag, so what it reports comes from the file alone.
    GameSettings again;
    ASSERT_TRUE(again.Load(path, err)) << err;
    EXPECT_FALSE(again.DeveloperToolsOn());
    // Turned on in the file, it stays on through a save.
    again.developerTools = true;
    ASSERT_TRUE(again.Save(path, err)) << err;
    GameSettings third;
    ASSERT_TRUE(third.Load(path, err)) << err;
    EXPECT_TRUE(third.developerTools);
}

}  // namespace
}  // namespace kelp
