#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/core/engine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/log.h"
#include "game/flow/assist_settings.h"
#include "game/flow/game_settings.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

class GameSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        path =
            (fs::temp_directory_path() / ("kelp-settings-" + std::to_string(::getpid()) + ".json"))
                .string();
        fs::remove(path);
    }
    void TearDown() override { fs::remove(path); }
    void Write(const std::string& text) { std::ofstream(path) << text; }
    std::string path;
};

TEST_F(GameSettingsTest, AMissingFileGivesTheDefaultsAndASavedOneReadsBack) {
    GameSettings s;
    std::string err;
    ASSERT_TRUE(s.Load(path, err)) << err;
    EXPECT_FALSE(s.coyoteTime);
    EXPECT_FALSE(s.jumpBuffer);
    EXPECT_EQ(s.bindings.at("Space"), std::vector<std::string>{"Space"});
    s.musicVolume = 0.3f;
    s.coyoteTime = true;
    s.bindings["Space"] = {"Space", "Z"};
    ASSERT_TRUE(s.Save(path, err)) << err;
    GameSettings back;
    ASSERT_TRUE(back.Load(path, err)) << err;
    EXPECT_FLOAT_EQ(back.musicVolume, 0.3f);
    EXPECT_TRUE(back.coyoteTime);
    EXPECT_EQ(back.bindings.at("Space"), (std::vector<std::string>{"Space", "Z"}));
    Engine engine;
    back.Apply(engine);
    EXPECT_TRUE(AssistSettings::Of(engine).coyoteTime);
}

TEST_F(GameSettingsTest, ABadFileKeepsTheDefaultsAndIsLeftAsItIs) {
    struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"not json", "not a JSON object"},
        {R"({"audio": {"music": 3}})", "audio.music must be a number from"},
        {R"({"assist": {"coyoteTime": "yes"}})", "assist.coyoteTime must be true or false"},
        {R"({"bindings": {"Jump": ["Z"]}})", "unknown game key \"Jump\""},
        {R"({"bindings": {"Space": "Z"}})", "bindings.Space must be a list"},
    };
    for (auto& c : cases) {
        Write(c.text);
        GameSettings s;
        s.musicVolume = 0.7f;
        std::string err;
        EXPECT_FALSE(s.Load(path, err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
        EXPECT_FLOAT_EQ(s.musicVolume, 0.7f) << "nothing taken from a bad file";
        std::ifstream in(path);
        std::string kept((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(kept, c.text);
    }
}

TEST_F(GameSettingsTest, AFileThatCannotBeReadKeepsTheDefaultsWithItsReason) {
    // Each row makes `path` something that is not a readable settings file.
    struct Row {
        const char* name;
        std::function<void()> make;
        const char* says;
    } rows[] = {
        {"directory", [&] { fs::create_directories(path); }, "is a directory"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "is a FIFO"},
        {"/dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, "is a character device"},
        {"link loop", [&] { fs::create_symlink(path, path); }, "its links loop"},
        {"read error", [&] { fs::create_symlink("/proc/self/mem", path); }, "Input/output error"},
        {"invalid UTF-8", [&] { Write("{\"bindings\": {\"Space\": [\"\xff\"]}}"); },
         "is not UTF-8 text: byte 0xff at line 1, column 26"},
        {"too large",
         [&] {
             Write("{}");
             fs::resize_file(path, 2 << 20);
         },
         "is larger than 1 MiB"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(path);
        r.make();
        GameSettings s;
        s.musicVolume = 0.7f;
        std::string err;
        EXPECT_FALSE(s.Load(path, err));
        EXPECT_NE(err.find("settings file " + path + " "), std::string::npos) << err;
        EXPECT_NE(err.find(r.says), std::string::npos) << err;
        EXPECT_NE(err.find("using the defaults"), std::string::npos) << err;
        EXPECT_FLOAT_EQ(s.musicVolume, 0.7f) << "nothing taken from a file that cannot be read";
        fs::remove_all(path);
    }
}

TEST_F(GameSettingsTest, ANumberTooLargeForJsonIsNamedAsSuch) {
    Write("{\"video\": {\"fullscreen\": true},\n \"audio\": {\"music\": 1e400}}");
    GameSettings s;
    std::string err;
    EXPECT_FALSE(s.Load(path, err));
    EXPECT_NE(err.find("line 2, column 21: the number 1e400 is too large"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("not a JSON object"), std::string::npos) << err;
    EXPECT_FALSE(s.fullscreen);
}

TEST_F(GameSettingsTest, AnUnknownKeyNameInABindingIsOneWarningAndTheRestApplies) {
    Write(R"({"audio": {"music": 0.25}, "video": {"fullscreen": true},
              "bindings": {"Space": ["Space", "Spcae", "Z", "Spcae"], "Left": ["Left", "A"],
                           "F": ["F9000"]}})");
    log::ClearCaptured();
    GameSettings s;
    std::string err;
    ASSERT_TRUE(s.Load(path, err)) << err;
    EXPECT_FLOAT_EQ(s.musicVolume, 0.25f);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.bindings.at("Left"), (std::vector<std::string>{"Left", "A"}));
    EXPECT_EQ(s.bindings.at("Space"), (std::vector<std::string>{"Space", "Spcae", "Z", "Spcae"}))
        << "kept as written, so that saving loses nothing";
    std::vector<std::string> warnings;
    for (const log::Line& l : log::Captured())
        if (l.level == log::Level::Warning) warnings.push_back(l.text);
    ASSERT_EQ(warnings.size(), 2u) << "one per unknown name";
    EXPECT_NE(warnings[0].find("bindings.F: \"F9000\" is not a key name"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("bindings.Space: \"Spcae\" is not a key name"), std::string::npos)
        << warnings[1];
    EXPECT_NE(warnings[1].find(path), std::string::npos) << warnings[1];
    // The known keys of the list still press it; the unknown one presses nothing.
    InputFrame kb;
    kb.Press(Key::Z);
    EXPECT_TRUE(s.Bind(kb).Pressed(Key::Space));
}

TEST_F(GameSettingsTest, BindingsTurnKeyboardKeysIntoGameKeys) {
    GameSettings s;
    s.bindings["Space"] = {"Space", "Z"};
    s.bindings["Left"] = {"Left", "A"};
    InputFrame kb;
    kb.Press(Key::Z);
    InputFrame g = s.Bind(kb);
    EXPECT_TRUE(g.Pressed(Key::Space));
    EXPECT_TRUE(g.Held(Key::Space));
    InputFrame both;
    both.held[static_cast<size_t>(Key::Space)] = true;
    both.Release(Key::Z);
    both.held[static_cast<size_t>(Key::Space)] = true;
    g = s.Bind(both);
    EXPECT_FALSE(g.Released(Key::Space)) << "still held through the other key";
    EXPECT_TRUE(g.Held(Key::Space));
    InputFrame unbound;
    unbound.Press(Key::Up);
    s.bindings["Up"] = {};
    EXPECT_FALSE(s.Bind(unbound).Pressed(Key::Up))
        << "a game key with no keys bound is never pressed";
}

TEST_F(GameSettingsTest, ScalingAndMuteReadBackAndBadValuesAreNamed) {
    GameSettings s;
    EXPECT_EQ(s.scaling, Scaling::Fill) << "the default fills the window";
    EXPECT_FALSE(s.mute);
    s.scaling = Scaling::PixelPerfect;
    s.mute = true;
    std::string err;
    ASSERT_TRUE(s.Save(path, err)) << err;
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"Pixel perfect\""), std::string::npos) << text;
    GameSettings back;
    ASSERT_TRUE(back.Load(path, err)) << err;
    EXPECT_EQ(back.scaling, Scaling::PixelPerfect);
    EXPECT_TRUE(back.mute);

    struct {
        const char* text;
        bool ok;
        Scaling scaling;
        const char* error;
    } cases[] = {
        {R"({"video": {"scaling": "fill"}})", true, Scaling::Fill, ""},
        {R"({"video": {"scaling": "pixel-perfect"}})", true, Scaling::PixelPerfect, ""},
        {R"({"video": {"scaling": "stretch"}})", false, Scaling::Fill,
         "video.scaling must be \"Fill\" or \"Pixel perfect\""},
        {R"({"video": {"scaling": 2}})", false, Scaling::Fill, "video.scaling must be"},
        {R"({"audio": {"mute": "yes"}})", false, Scaling::Fill, "audio.mute must be true or false"},
    };
    for (auto& c : cases) {
        Write(c.text);
        GameSettings t;
        err.clear();
        EXPECT_EQ(t.Load(path, err), c.ok) << c.text;
        EXPECT_EQ(t.scaling, c.scaling) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
    }
}

}  // namespace
}  // namespace kelp
