// The game executable against files it cannot read: the settings (optional: the game plays on
// with the defaults) and a scene (needed: the run is refused), each as a directory, a FIFO,
// /dev/zero, a loop of links, a file whose reads fail, invalid UTF-8 and a file too large.
// Every row ends with its exit code and one message naming the file, never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "game_process.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using kelp::testing::GameRun;
using kelp::testing::RunGame;

/// One way for a path to be something that cannot be read as a text file.
struct BadFile {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
};

void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

/// The table; `limit` is the reader's limit for the file (a sparse file just past it).
std::vector<BadFile> BadFiles(std::uintmax_t limit, const char* limitText) {
    return {
        {"directory", [](const fs::path& p) { fs::create_directories(p / "inside"); },
         "is a directory, not a regular file"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is a FIFO, not a regular file"},
        {"/dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "is a character device, not a regular file"},
        {"link loop", [](const fs::path& p) { fs::create_symlink(p, p); }, "its links loop"},
        // A regular file that fails to read, for root as for anyone.
        {"read error", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); },
         "cannot be read: Input/output error"},
        {"invalid UTF-8",
         [](const fs::path& p) { WriteBytes(p, "{\"objects\": [], \"x\": \"caf\xe9\"}"); },
         "is not UTF-8 text: byte 0xe9 at line 1, column 26"},
        {"too large",
         [limit](const fs::path& p) {
             WriteBytes(p, "{}");
             fs::resize_file(p, limit + 1);
         },
         limitText},
    };
}

std::vector<std::string> LinesWith(const std::string& output, const std::string& part) {
    std::vector<std::string> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
}

class ReadErrorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kelp-read-errors-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// A content folder that is the shipped one but for the files a test replaces: links to
    /// every folder, and scenes/ as links to every scene file.
    fs::path MirrorContent() {
        const fs::path content = dir / "content";
        fs::create_directories(content / "scenes");
        for (const auto& e : fs::directory_iterator(KELP_CONTENT_DIR))
            if (e.path().filename() != "scenes")
                fs::create_symlink(e.path(), content / e.path().filename());
        for (const auto& e : fs::directory_iterator(fs::path(KELP_CONTENT_DIR) / "scenes"))
            fs::create_symlink(e.path(), content / "scenes" / e.path().filename());
        return content;
    }

    fs::path dir;
};

TEST_F(ReadErrorsTest, SettingsThatCannotBeReadAreOneErrorAndTheGamePlaysWithTheDefaults) {
    int row = 0;
    for (const BadFile& bad : BadFiles(1 << 20, "is larger than 1 MiB")) {
        SCOPED_TRACE(bad.name);
        const fs::path data = dir / ("data-" + std::to_string(row++));
        fs::remove_all(data);
        fs::create_directories(data);
        const fs::path settings = data / "settings.json";
        bad.make(settings);
        const fs::path report = dir / "r.json";
        fs::remove(report);
        GameRun r = RunGame("--headless --scene player-fixture --frames 30 --data-dir " +
                            data.string() + " --report " + report.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> said = LinesWith(r.output, settings.string());
        ASSERT_EQ(said.size(), 1u) << r.output;
        EXPECT_NE(said[0].find(bad.says), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("using the defaults"), std::string::npos) << said[0];
        std::ifstream in(report);
        json rep = json::parse(in, nullptr, false);
        ASSERT_TRUE(rep.is_object()) << r.output;
        EXPECT_EQ(rep["frames"], 30);
        EXPECT_EQ(rep["log"]["error"], 1) << r.output;
    }
}

TEST_F(ReadErrorsTest, ASceneFileThatCannotBeReadRefusesTheRunWithOneMessage) {
    const fs::path content = MirrorContent();
    const fs::path scene = content / "scenes" / "player-fixture.json";
    for (const BadFile& bad : BadFiles(16 << 20, "is larger than 16 MiB")) {
        SCOPED_TRACE(bad.name);
        fs::remove_all(scene);
        bad.make(scene);
        GameRun r = RunGame("--content " + content.string() +
                            " --headless --scene player-fixture --frames 30 --data-dir " +
                            (dir / "data").string());
        EXPECT_EQ(r.exitCode, 1) << r.output;
        std::vector<std::string> said = LinesWith(r.output, scene.string());
        ASSERT_EQ(said.size(), 1u) << r.output;
        EXPECT_NE(said[0].find("cannot read scene file " + scene.string() + ": it "),
                  std::string::npos)
            << said[0];
        EXPECT_NE(said[0].find(bad.says), std::string::npos) << said[0];
        EXPECT_EQ(r.output.find("terminate"), std::string::npos) << r.output;
        EXPECT_EQ(LinesWith(r.output, "kelp-game: cannot load scene").size(), 1u) << r.output;
    }
    // The scenes it includes are needed as much.
    fs::remove_all(scene);
    fs::create_symlink(fs::path(KELP_CONTENT_DIR) / "scenes" / "player-fixture.json", scene);
    fs::remove(content / "scenes" / "level-rig.json");
    fs::create_directories(content / "scenes" / "level-rig.json");
    GameRun r = RunGame("--content " + content.string() +
                        " --headless --scene player-fixture --frames 30 --data-dir " +
                        (dir / "data").string());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(LinesWith(r.output, "level-rig.json: it is a directory").size(), 1u) << r.output;
}

TEST_F(ReadErrorsTest, ASceneListThatCannotBeReadRefusesTheRun) {
    const fs::path content = MirrorContent();
    fs::remove(content / "scenes" / "scenes.json");
    fs::create_symlink("/dev/zero", content / "scenes" / "scenes.json");
    GameRun r = RunGame("--content " + content.string() +
                        " --headless --scene player-fixture --frames 30 --data-dir " +
                        (dir / "data").string());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(LinesWith(r.output, "scenes.json: it is a character device").size(), 1u) << r.output;
}

}  // namespace
