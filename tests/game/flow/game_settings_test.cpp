/*
 * Drives GameSettings through real files in the temp directory: a test puts JSON text, or
 * something that is no settings file at all, at the fixture's path, calls Load and checks the
 * values, the error text and the captured log. Two kinds of trouble are kept apart. A file that
 * cannot be read, is malformed or holds a value of the wrong type makes Load return false and
 * leaves the settings untouched, while an unknown key, action or controller name is only logged as
 * a warning and the rest applies. Saved files are read back through Load and also as plain text or
 * JSON.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/core/engine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/core/action_mapper.h"
#include "engine/core/log.h"
#include "game/flow/assist_settings.h"
#include "game/flow/game_settings.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

// Holds one path per process: the process id in the name keeps test programs that run at the same
// time from sharing a file. Within a program the tests run in turn, and each starts and ends with
// the path removed.
class GameSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        path =
            (fs::temp_directory_path() / ("kelp-settings-" + std::to_string(::getpid()) + ".json"))
                .string();
        // The first test needs the file to be absent, so whatever an earlier run with the same
        // process id left behind must go. Removing a path that does not exist is no error.
        fs::remove(path);
    }
    void TearDown() override { fs::remove(path); }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next Load. Opening truncates, so one row's text fully replaces the last.
    void Write(const std::string& text) { std::ofstream(path) << text; }
    std::string path;
};

// Load returns true for a missing file, so a first start is no error. The changed values are then
// read into a second object, which can only have them from the file.
TEST_F(GameSettingsTest, AMissingFileGivesTheDefaultsAndASavedOneReadsBack) {
    GameSettings s;
    std::string err;
    ASSERT_TRUE(s.Load(path, err)) << err;
    EXPECT_FALSE(s.coyoteTime);
    EXPECT_FALSE(s.jumpBuffer);
    EXPECT_EQ(s.bindings.keys.at("Jump"), (std::vector<std::string>{"Space", "Up"}));
    EXPECT_EQ(s.bindings, InputBindings{});
    s.musicVolume = 0.3f;
    s.coyoteTime = true;
    s.bindings.keys["Jump"] = {"Space", "Z"};
    // The pair is a controller type and an input on it. Binding replaces the action's inputs in
    // that layout: Shoot on a PS4 is "y" by default, and reads back below as "righttrigger" alone.
    s.bindings.Bind(Action::Shoot, {"PS4", "righttrigger"});
    ASSERT_TRUE(s.Save(path, err)) << err;
    GameSettings back;
    ASSERT_TRUE(back.Load(path, err)) << err;
    EXPECT_FLOAT_EQ(back.musicVolume, 0.3f);
    EXPECT_TRUE(back.coyoteTime);
    EXPECT_EQ(back.bindings.keys.at("Jump"), (std::vector<std::string>{"Space", "Z"}));
    EXPECT_EQ(back.bindings.ControllerLayout("PS4").at("Shoot"),
              std::vector<std::string>{"righttrigger"});
    EXPECT_EQ(back.bindings, s.bindings);
    Engine engine;
    // Load only fills the settings object, as it is given no engine. Apply is the step that
    // carries the values over to the engine's AssistSettings.
    back.Apply(engine);
    EXPECT_TRUE(AssistSettings::Of(engine).coyoteTime);
}

// The error has to name the wrong value by its dotted path. In the second row 3 is a number, but
// outside the accepted range, so audio.music is reported just like a value of the wrong type.
TEST_F(GameSettingsTest, ABadFileKeepsTheDefaultsAndIsLeftAsItIs) {
    struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"not json", "not a JSON object"},
        {R"({"audio": {"music": 3}})", "audio.music must be a number from"},
        {R"({"assist": {"coyoteTime": "yes"}})", "assist.coyoteTime must be true or false"},
        {R"({"bindings": {"Space": "Z"}})", "bindings.Space must be a list"},
        {R"({"bindings": {"Jump": ["Z", 3]}})", "bindings.Jump must be a list of key names"},
        {R"({"bindings": ["Z"]})", "bindings must map actions to lists of key names"},
        {R"({"controllers": ["a"]})", "controllers must map controller types to their layouts"},
        {R"({"controllers": {"PS4": ["a"]}})", "controllers.PS4 must map actions to lists"},
        {R"({"controllers": {"PS4": {"Jump": "a"}}})",
         "controllers.PS4.Jump must be a list of controller inputs"},
    };
    for (auto& c : cases) {
        Write(c.text);
        GameSettings s;
        // Set before Load, so that the check afterwards can tell an object left alone from one
        // that was partly filled.
        s.musicVolume = 0.7f;
        std::string err;
        EXPECT_FALSE(s.Load(path, err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
        EXPECT_FLOAT_EQ(s.musicVolume, 0.7f) << "nothing taken from a bad file";
        // Reads the file back byte for byte: a failed Load must not write over what the user had
        // there.
        std::ifstream in(path);
        std::string kept((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(kept, c.text);
    }
}

// Several rows would trap a plain open and read: opening a FIFO for reading waits for a writer,
// and /dev/zero never ends. That the test finishes at all shows that Load does not get stuck on
// them.
TEST_F(GameSettingsTest, AFileThatCannotBeReadKeepsTheDefaultsWithItsReason) {
    // Each row makes `path` something that is not a readable settings file.
    struct Row {
        const char* name;
        // Runs only when its row is reached, so the rows can take turns at the same path. The
        // lambdas reach that path through the captured fixture.
        std::function<void()> make;
        // The part of the message that differs by row. For the bad byte the column follows from
        // the text: 25 characters, up to and including the opening quote of the list's first name,
        // come before 0xff, so it stands at column 26.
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
             // Starts as valid JSON and is then stretched to 2 << 20 bytes, which is 2 MiB. The
             // added bytes are zeros, so the size has to be reported before the text is judged.
             Write("{}");
             fs::resize_file(path, 2 << 20);
         },
         "is larger than 1 MiB"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A row may leave a directory, a FIFO or a link, so the path is cleared whatever it is.
        // For a link this removes the link itself and not its target.
        fs::remove_all(path);
        // An ASSERT that fails inside the lambda leaves only the lambda; the loop goes on with the
        // checks below.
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
    // The fullscreen value comes first in the file and is valid by itself, but a file that fails
    // is not applied in part.
    EXPECT_FALSE(s.fullscreen);
}

/// Whether a key of `bindings` does `action`, through the bindings as the window applies them.
bool KeyDoes(const InputBindings& bindings, const std::string& key, Action action) {
    ActionMapper m;
    InputFrame f;
    m.SetBindings(bindings, f);
    // The bindings are set on one frame and the key goes down in the next, so what Pressed reports
    // comes from the key event.
    f = f.Next();
    // The result concerns the key and not the action: it must be true even where the caller
    // expects the key to do nothing, as with F after its only binding was ignored.
    EXPECT_TRUE(m.Key(key, true, f)) << key;
    return f.Pressed(action);
}

// A name written twice in a list is warned about once. The order checked is that of the sorted
// JSON keys and not of the file: the last row has Space first, yet its warnings come as Enter, F,
// Space.
TEST_F(GameSettingsTest, AnUnknownNameIsOneWarningNamingItAndTheRestApplies) {
    // The action names as the warnings print them, in order. Adding, renaming or moving an action
    // changes this text.
    const std::string actions = "(Left, Right, Jump, Drop, Strike, Shoot, Pause)";
    struct Row {
        const char* bindings;               // the file's "bindings" and "controllers"
        std::vector<std::string> warnings;  // in order
        // Checks of the row's own, run last, after the number and the texts of the warnings were
        // compared.
        std::function<void(const GameSettings&)> applies;
    } rows[] = {
        {R"("bindings": {"Jump": ["K", "Spcae", "Spcae"], "Shoot": ["G"]})",
         {"bindings.Jump: \"Spcae\" is not a key name; it is ignored"},
         [](const GameSettings& s) {
             EXPECT_EQ(s.bindings.keys.at("Jump"),
                       (std::vector<std::string>{"K", "Spcae", "Spcae"}))
                 << "kept as written, so that saving loses nothing";
             EXPECT_TRUE(KeyDoes(s.bindings, "K", Action::Jump));
             // Space jumps by default, so this shows that a list in the file replaces the default
             // keys and does not add to them.
             EXPECT_FALSE(KeyDoes(s.bindings, "Space", Action::Jump));
             EXPECT_TRUE(KeyDoes(s.bindings, "G", Action::Shoot));
         }},
        {R"("bindings": {"Jmup": ["K"], "Strike": ["J"]})",
         {"bindings: \"Jmup\" is not an action " + actions + "; it is ignored"},
         [](const GameSettings& s) {
             EXPECT_TRUE(KeyDoes(s.bindings, "J", Action::Strike));
             EXPECT_TRUE(KeyDoes(s.bindings, "Space", Action::Jump)) << "the default stays";
             EXPECT_EQ(s.bindings.keys.at("Jmup"), std::vector<std::string>{"K"});
         }},
        {R"("controllers": {"PS9": {"Jump": ["b"]}, "PS4": {"Jump": ["b"]}})",
         {"controllers: \"PS9\" is not a controller type (Other, Xbox 360, Xbox One, PS3, PS4, "
          "Switch Pro, Virtual, PS5, Amazon Luna, Stadia, Shield, Joy-Con L, Joy-Con R, "
          "Joy-Con pair); it is ignored"},
         [](const GameSettings& s) {
             EXPECT_EQ(s.bindings.ControllerLayout("PS4").at("Jump"),
                       std::vector<std::string>{"b"});
             EXPECT_EQ(s.bindings.ControllerLayout("PS4").at("Shoot"),
                       std::vector<std::string>{"y"})
                 << "what the file leaves out is the default layout's";
         }},
        {R"("controllers": {"PS4": {"Jmup": ["b"], "Jump": ["a", "z", "dpup"]}})",
         {"controllers.PS4: \"Jmup\" is not an action " + actions + "; it is ignored",
          "controllers.PS4.Jump: \"z\" is not a controller input; it is ignored"},
         [](const GameSettings& s) {
             // Only "z" is unknown among the three, yet the stored list keeps them all in the
             // file's order.
             EXPECT_EQ(s.bindings.ControllerLayout("PS4").at("Jump"),
                       (std::vector<std::string>{"a", "z", "dpup"}));
         }},
        // A file of before actions: game keys, each doing what that key did.
        {R"("bindings": {"Space": ["Space", "Spcae", "Z", "Spcae"], "Left": ["Left", "A"],
                         "F": ["F9000"], "Enter": ["Enter", "K"], "Tab": ["Tab"]})",
         {"bindings.Enter: the menus' keys cannot be rebound; it is ignored",
          "bindings.F: \"F9000\" is not a key name; it is ignored",
          "bindings.Space: \"Spcae\" is not a key name; it is ignored"},
         [](const GameSettings& s) {
             // The old key Space stood for jumping, so its list becomes that of Jump. An action
             // with an old key in the file takes its keys from the file alone, which is why Up no
             // longer jumps; Right has none there and keeps its default keys.
             EXPECT_TRUE(KeyDoes(s.bindings, "Z", Action::Jump));
             EXPECT_FALSE(KeyDoes(s.bindings, "Up", Action::Jump)) << "not in the file's lists";
             EXPECT_TRUE(KeyDoes(s.bindings, "A", Action::Left));
             // The only name listed for F is unknown, so Shoot does not fall back to its default
             // key.
             EXPECT_FALSE(KeyDoes(s.bindings, "F", Action::Shoot));
             EXPECT_TRUE(KeyDoes(s.bindings, "D", Action::Right)) << "left out: the default";
             EXPECT_FALSE(KeyDoes(s.bindings, "K", Action::Jump));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bindings);
        // Each row follows the same valid audio and video values, so the checks below can show
        // that a wrong name does not stop other sections from loading.
        Write(std::string(R"({"audio": {"music": 0.25}, "video": {"fullscreen": true}, )") +
              r.bindings + "}");
        // The captured log outlives a single Load, so without this the warnings of earlier rows
        // would be counted too.
        log::ClearCaptured();
        GameSettings s;
        std::string err;
        ASSERT_TRUE(s.Load(path, err)) << err;
        EXPECT_FLOAT_EQ(s.musicVolume, 0.25f);
        EXPECT_TRUE(s.fullscreen);
        std::vector<std::string> warnings;
        for (const log::Line& l : log::Captured())
            if (l.level == log::Level::Warning) warnings.push_back(l.text);
        // This must be an ASSERT: the loop below indexes the expected list by the number of
        // warnings found.
        ASSERT_EQ(warnings.size(), r.warnings.size()) << "one per unknown name";
        for (size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].find(r.warnings[i]), std::string::npos) << warnings[i];
            EXPECT_NE(warnings[i].find("settings file " + path + ": "), std::string::npos)
                << warnings[i];
        }
        r.applies(s);
    }
}

// Old keys that did the same thing merge into one action: A and Left both become keys of Left.
// Keys with no action, such as C and Tab, vanish without a warning. Enter bound to itself asks for
// no change, so it is not warned about either, unlike the list "Enter", "K" in the test above.
TEST_F(GameSettingsTest, TodaysFilesReadAsTheActionsTheirKeysDidAndSaveAsActions) {
    // What this game wrote before actions: every game key bound to itself.
    Write(R"({"bindings": {"A": ["A"], "C": ["C"], "D": ["D"], "Down": ["Down"],
              "Enter": ["Enter"], "Escape": ["Escape"], "F": ["F"], "F11": ["F11"],
              "Left": ["Left"], "P": ["P"], "Right": ["Right"], "S": ["S"], "Space": ["Space"],
              "Tab": ["Tab"], "Up": ["Up"], "W": ["W"], "X": ["X"], "Z": ["Z"]}})");
    log::ClearCaptured();
    GameSettings s;
    std::string err;
    ASSERT_TRUE(s.Load(path, err)) << err;
    EXPECT_EQ(s.bindings, InputBindings{}) << "today's defaults are the actions' defaults";
    EXPECT_EQ(log::CapturedCounts()[1], 0u) << "nothing to warn about";
    ASSERT_TRUE(s.Save(path, err)) << err;
    std::ifstream in(path);
    nlohmann::json saved = nlohmann::json::parse(in);
    // The key bindings are written out in full even when they equal the defaults, unlike the
    // controller layouts checked next.
    EXPECT_EQ(saved["bindings"],
              nlohmann::json::parse(R"({"Left": ["A", "Left"], "Right": ["D", "Right"],
                 "Jump": ["Space", "Up"], "Drop": ["S"], "Strike": ["X"], "Shoot": ["F"],
                 "Pause": ["Escape"]})"));
    EXPECT_EQ(saved["controllers"], nlohmann::json::object())
        << "only layouts that differ from the default are written";
}

// Save writes "Pixel perfect", but Load also takes "pixel-perfect" and "fill", so case and the
// hyphen do not matter to these names.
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
        // A new object for each row, so the Fill expected of the failing rows is the default left
        // in place.
        GameSettings t;
        // The string is shared by the rows; a message left from an earlier one could otherwise
        // satisfy the check.
        err.clear();
        EXPECT_EQ(t.Load(path, err), c.ok) << c.text;
        EXPECT_EQ(t.scaling, c.scaling) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
    }
}

}  // namespace
}  // namespace kelp
