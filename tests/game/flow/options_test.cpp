// Rebinding in the options panel, driven as a player drives it: keys and controller inputs go
// through the bindings into the frames (as the window does), the panel is reached from pause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/core/action_mapper.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"
#include "flow_fixture.h"
#include "game/flow/game_settings.h"
#include "game/flow/options_menu.h"

namespace kelp::testing {
namespace {

namespace fs = std::filesystem;

class OptionsTest : public FlowTest {
  protected:
    void SetUp() override {
        FlowTest::SetUp();
        path = (fs::temp_directory_path() /
                ("kelp-options-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json"))
                   .string();
        fs::remove(path);
        GameSettings::PathOf(*engine) = path;
    }
    void TearDown() override {
        FlowTest::TearDown();
        fs::remove(path);
    }

    /// A new game that starts from the saved settings, as the app starts one.
    void Restart() {
        engine.reset();
        FlowTest::SetUp();
        mapper = ActionMapper();
        pending = InputFrame();
        GameSettings s;
        std::string err;
        ASSERT_TRUE(s.Load(path, err)) << err;
        GameSettings::Of(*engine) = s;
        GameSettings::PathOf(*engine) = path;
        s.Apply(*engine);
    }

    /// One frame with these keys going down (then up again, for a tap) through the bindings in
    /// force, as the window hands frames over.
    void Keys(std::initializer_list<const char*> down, bool tap = true) {
        mapper.SetBindings(GameSettings::Of(*engine).bindings, pending);
        for (const char* k : down) ASSERT_TRUE(mapper.Key(k, true, pending)) << k;
        Step();
        if (!tap) return;
        mapper.SetBindings(GameSettings::Of(*engine).bindings, pending);
        for (const char* k : down) mapper.Key(k, false, pending);
        Step();
    }
    /// A controller input pressed and let go.
    void Button(int pad, int input) {
        mapper.SetBindings(GameSettings::Of(*engine).bindings, pending);
        mapper.ControllerInput(pad, input, true, pending);
        Step();
        mapper.ControllerInput(pad, input, false, pending);
        Step();
    }
    void Step() {
        engine->Frame(pending);
        pending = pending.Next();
    }
    /// A pointer tap on the centre of a UI object under Menus.
    void Tap(const std::string& at) {
        GameObject* o = engine->Find("Menus")->FindChild(at);
        ASSERT_TRUE(o) << at;
        Vec2 c = ScreenRectOf(*o).center();
        pending.pointer.push_back({PointerEvent::Type::Down, 0, c.x, 270 - c.y});
        Step();
        pending.pointer.push_back({PointerEvent::Type::Up, 0, c.x, 270 - c.y});
        Step();
    }
    GameObject& Obj(const std::string& at) { return *engine->Find("Menus")->FindChild(at); }
    std::string Text(const std::string& at) {
        GameObject* o = engine->Find("Menus")->FindChild(at);
        UIText* t = o ? o->GetComponent<UIText>() : nullptr;
        return t ? t->text : "<no text at " + at + ">";
    }
    std::string LineKeys(const char* action) {
        return Text(std::string("Options/Panel/Bindings/") + action + "/Keys");
    }
    std::string LineButtons(const char* action) {
        return Text(std::string("Options/Panel/Bindings/") + action + "/Buttons");
    }
    OptionsMenu& options() { return *Obj("Options").GetComponent<OptionsMenu>(); }
    InputBindings& bindings() { return GameSettings::Of(*engine).bindings; }

    /// Plays into the level, pauses with the pause key and opens the options.
    void OpenOptions() {
        StartPlaying();
        PauseAndOpenOptions();
    }
    void PauseAndOpenOptions() {
        Keys({"Escape"});
        ASSERT_TRUE(Obj("GamePause").activeSelf());
        Tap("GamePause/Panel/Options");
        ASSERT_TRUE(Obj("Options").activeSelf());
    }
    /// Back to the game from the options.
    void Resume() {
        Tap("Options/Panel/Back");
        ASSERT_TRUE(Obj("GamePause").activeSelf());
        Tap("GamePause/Panel/Resume");
        ASSERT_EQ(engine->time().timeScale, 1);
    }
    /// Whether holding an input a moment (`hold(true)`, then `hold(false)`) makes the hero rise.
    bool Rises(const std::function<void(bool)>& hold) {
        for (int i = 0; i < 30; ++i) Step();  // on the ground
        float y0 = player().transform().position().y;
        mapper.SetBindings(GameSettings::Of(*engine).bindings, pending);
        hold(true);
        for (int i = 0; i < 12; ++i) Step();
        float y = player().transform().position().y;
        hold(false);
        for (int i = 0; i < 90; ++i) Step();
        return y > y0 + 0.3f;
    }
    bool Jumps(const char* key) {
        return Rises([&](bool down) { mapper.Key(key, down, pending); });
    }
    bool Jumps(int pad, int input) {
        return Rises([&](bool down) { mapper.ControllerInput(pad, input, down, pending); });
    }
    nlohmann::json Saved() {
        std::ifstream in(path);
        return nlohmann::json::parse(in, nullptr, false);
    }

    std::string path;
    ActionMapper mapper;
    InputFrame pending;
};

TEST_F(OptionsTest, EveryActionHasALineWithItsKeysAndButtons) {
    OpenOptions();
    struct {
        const char* action;
        const char* keys;
        const char* buttons;
    } lines[] = {{"Left", "A, Left", "D-left, LS-left"},
                 {"Right", "D, Right", "D-right, LS-right"},
                 {"Jump", "Space, Up", "A, D-up"},
                 {"Drop", "S", "D-down, LS-down"},
                 {"Strike", "X", "X"},
                 {"Shoot", "F", "Y"},
                 {"Pause", "Escape", "Start"}};
    for (auto& l : lines) {
        EXPECT_EQ(Text(std::string("Options/Panel/Bindings/") + l.action + "/Action"),
                  std::string(l.action) + ":");
        EXPECT_EQ(LineKeys(l.action), l.keys);
        EXPECT_EQ(LineButtons(l.action), l.buttons);
    }
    EXPECT_EQ(Text("Options/Panel/Controller"), "Controller");
}

TEST_F(OptionsTest, JumpBoundToKThroughThePanelJumpsIsSavedAndKeptOnRestart) {
    StartPlaying();
    ASSERT_TRUE(Jumps("Space"));
    ASSERT_FALSE(Jumps("K"));
    PauseAndOpenOptions();
    Tap("Options/Panel/Bindings/Jump");
    ASSERT_EQ(options().waiting(), Action::Jump);
    EXPECT_EQ(LineKeys("Jump"), "Press a key");
    Keys({"K"});
    EXPECT_FALSE(options().waiting().has_value());
    EXPECT_EQ(LineKeys("Jump"), "K");
    EXPECT_EQ(Saved()["bindings"]["Jump"], nlohmann::json::array({"K"}));
    Resume();
    EXPECT_TRUE(Jumps("K"));
    EXPECT_FALSE(Jumps("Space")) << "Space jumps no more";
    EXPECT_FALSE(Jumps("Up"));

    Restart();
    StartPlaying();
    EXPECT_TRUE(Jumps("K"));
    EXPECT_FALSE(Jumps("Space"));
}

TEST_F(OptionsTest, AKeyTakenFromAnotherActionMovesAndThatLineSaysSo) {
    OpenOptions();
    Tap("Options/Panel/Bindings/Strike");
    Keys({"F"});  // Shoot's key
    EXPECT_EQ(bindings().keys.at("Strike"), std::vector<std::string>{"F"});
    EXPECT_TRUE(bindings().keys.at("Shoot").empty());
    EXPECT_EQ(LineKeys("Strike"), "F");
    EXPECT_EQ(LineKeys("Shoot"), "F went to Strike");
    // The note lasts until the next change; then the line shows what it has.
    Tap("Options/Panel/Bindings/Shoot");
    Keys({"Left Shift"});
    EXPECT_EQ(LineKeys("Shoot"), "Left Shift");
    EXPECT_EQ(LineKeys("Strike"), "F");
    // A controller's input moves within the layout of its type, which the lines then show.
    mapper.ControllerAdded(3, 4);  // a PS4 controller
    Tap("Options/Panel/Bindings/Jump");
    Button(3, 2);  // west, Strike's in the default layout
    EXPECT_EQ(Text("Options/Panel/Controller"), "PS4");
    EXPECT_EQ(bindings().ControllerLayout("PS4").at("Jump"), std::vector<std::string>{"x"});
    EXPECT_EQ(LineButtons("Jump"), "X");
    EXPECT_EQ(LineButtons("Strike"), "X went to Jump");
    EXPECT_EQ(LineKeys("Jump"), "Space, Up") << "the keys stay";
    EXPECT_EQ(bindings().ControllerLayout("Xbox One"), InputBindings::DefaultControllerLayout());
    EXPECT_EQ(Saved()["controllers"]["PS4"]["Jump"], nlohmann::json::array({"x"}));
    Resume();
    EXPECT_TRUE(Jumps(3, 2));
    EXPECT_FALSE(Jumps(3, 0)) << "south jumps no more on this controller";
    mapper.ControllerAdded(4, 2);  // an Xbox One controller keeps the default layout
    EXPECT_TRUE(Jumps(4, 0));
}

TEST_F(OptionsTest, EscapeCancelsAndNothingElseAnswersWhileWaiting) {
    OpenOptions();
    Tap("Options/Panel/Bindings/Jump");
    EXPECT_FALSE(Obj("Options/Panel/Back").GetComponent<UIButton>()->interactable);
    EXPECT_FALSE(Obj("Options/Panel/Bindings/Left").GetComponent<UIButton>()->interactable);
    EXPECT_TRUE(Obj("Options/Panel/Bindings/Jump").GetComponent<UIButton>()->interactable);
    Keys({"Escape"});
    EXPECT_FALSE(options().waiting().has_value());
    EXPECT_EQ(bindings(), InputBindings{});
    EXPECT_EQ(LineKeys("Jump"), "Space, Up");
    EXPECT_TRUE(Obj("Options").activeSelf()) << "Escape only gave up";
    EXPECT_EQ(engine->time().timeScale, 0) << "and did not resume the game under the panel";
    EXPECT_TRUE(Obj("Options/Panel/Back").GetComponent<UIButton>()->interactable);
    EXPECT_FALSE(fs::exists(path)) << "nothing changed, nothing saved";
    // Choosing the waiting line again by pointer gives up too (a touch screen has no Escape).
    Tap("Options/Panel/Bindings/Drop");
    ASSERT_EQ(options().waiting(), Action::Drop);
    Tap("Options/Panel/Bindings/Drop");
    EXPECT_FALSE(options().waiting().has_value());
    // Enter is a key like any other while a line waits, though it clicks the selected button.
    Tap("Options/Panel/Bindings/Drop");
    Keys({"Return"});
    EXPECT_EQ(bindings().keys.at("Drop"), std::vector<std::string>{"Return"});
    EXPECT_FALSE(options().waiting().has_value());
}

TEST_F(OptionsTest, ResetKeysRestoresTheDefaults) {
    OpenOptions();
    Tap("Options/Panel/Bindings/Pause");
    Keys({"P"});
    mapper.ControllerAdded(1, 2);
    Tap("Options/Panel/Bindings/Shoot");
    Button(1, kFirstTriggerInput + 1);
    ASSERT_NE(bindings(), InputBindings{});
    Tap("Options/Panel/Reset Keys");
    EXPECT_EQ(bindings(), InputBindings{});
    EXPECT_EQ(LineKeys("Pause"), "Escape");
    EXPECT_EQ(LineButtons("Shoot"), "Y");
    EXPECT_EQ(Saved()["bindings"]["Pause"], nlohmann::json::array({"Escape"}));
    EXPECT_EQ(Saved()["controllers"], nlohmann::json::object());
}

}  // namespace
}  // namespace kelp::testing
