// The level's panels worked with keys and a game controller alone, as a newcomer would: each
// opens with a button selected, the arrows and the d-pad move, Enter, Space and the south
// button press, Escape and the east button go back where a panel has a back.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/render/sdl_input.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_toast.h"
#include "engine/ui/widgets.h"
#include "flow_fixture.h"
#include "game/flow/controls_help.h"
#include "game/flow/game_settings.h"

namespace kelp::testing {
namespace {

// Sends SDL key and controller events through an InputCollector into whole engine frames, then
// checks which button is selected and what is on top. Key and Pad build a press as a pair of down
// and up events, Do plays that pair over two frames, and Open plays from the start of the game
// into a chosen panel. Selected and Shown turn the outcome into plain strings, which lets a table
// row state both the start and the expected end. The later tests chain such presses through longer
// rounds, compare the player's height and the bullet count around a pause, and check the help
// texts against the bindings.
struct Press {
    const char* name;
    SDL_Event down, up;
};

// The key is given by scancode, its place on the keyboard, so the active keyboard layout plays no
// part. The name serves only the test output.
Press Key(const char* name, SDL_Scancode sc) {
    SDL_Event d{}, u{};
    d.type = SDL_KEYDOWN;
    u.type = SDL_KEYUP;
    d.key.keysym.scancode = u.key.keysym.scancode = sc;
    return {name, d, u};
}

// No device-added event goes before these presses, so the tests rely on a button being taken from
// a controller that was never announced.
Press Pad(const char* name, int button) {
    SDL_Event d{}, u{};
    d.type = SDL_CONTROLLERBUTTONDOWN;
    u.type = SDL_CONTROLLERBUTTONUP;
    d.cbutton.button = u.cbutton.button = static_cast<Uint8>(button);
    return {name, d, u};
}

class NavigationTest : public FlowTest {
  protected:
    // The path is relative to Menus and must name an existing object, as the result is
    // dereferenced at once.
    GameObject& Obj(const std::string& path) { return *engine->Find("Menus")->FindChild(path); }
    /// The selected button as a path under Menus, "" when none.
    std::string Selected() {
        UIButton* b = UIEventSystem::Instance(*engine)->selected();
        if (!b) return "";
        std::string path;
        // Climbs from the button towards the root and puts each name in front: "Resume", then
        // "Panel/Resume", then "GamePause/Panel/Resume". Menus itself is left out.
        for (GameObject* o = &b->gameObject(); o && o->name != "Menus"; o = o->parent())
            path = o->name + (path.empty() ? "" : "/" + path);
        return path;
    }
    /// What the player sees: the panel on top, or play.
    std::string Shown() {
        if (Obj("LoadingScreen").activeSelf()) return "loading";
        // The order decides when several are active: Options is asked before GamePause, so it is
        // the one named if both are on.
        for (const char* p : {"Options", "GamePause", "Gameover", "GameFinish"})
            if (Obj(p).activeSelf()) return p;
        // Without a panel, a time scale other than 1 gives a text that no test expects, so a game
        // left frozen shows up by name in the failure.
        return engine->time().timeScale == 1 ? "play" : "paused without a panel";
    }
    /// A press and, a frame later, its release, as the window gathers them.
    void Do(const Press& p) {
        input.SetBindings(settings().bindings);
        input.Handle(p.down, Letterbox{});
        engine->Frame(input.Take());
        // Set again because the frame in between may have changed the settings. The release gets
        // its own frame, so one Do always advances the game by two.
        input.SetBindings(settings().bindings);
        input.Handle(p.up, Letterbox{});
        engine->Frame(input.Take());
    }
    GameSettings& settings() { return GameSettings::Of(*engine); }

    /// Plays into the named panel.
    void Open(const std::string& panel) {
        // A failed assertion in here leaves only Open, not the test that called it, so the checks
        // after it still run.
        StartPlaying();
        if (panel == "GamePause" || panel == "Options") {
            Do(Key("Escape", SDL_SCANCODE_ESCAPE));
            ASSERT_EQ(Shown(), "GamePause");
            if (panel == "Options") {
                // The pause panel opens on Resume and Options is the next button down, so one Down
                // and Enter open it. Reordering that panel breaks this path.
                Do(Key("Down", SDL_SCANCODE_DOWN));
                Do(Key("Enter", SDL_SCANCODE_RETURN));
            }
        } else if (panel == "Gameover") {
            lm().KillPlayer();
            RunSeconds(2.2);  // the panel, then the lives count-down, then its buttons
        } else if (panel == "GameFinish") {
            // Set before the finish starts, so the timer holds a known value and not whatever play
            // has left in it.
            lm().currentTimer = 3;
            gm().GameFinish();
            RunSeconds(3);  // the panel comes after two seconds, the buttons after the tally
        }
        ASSERT_EQ(Shown(), panel);
    }

    // Kept for the whole test, so anything held would carry over from one press to the next; Do
    // releases what it pressed.
    InputCollector input;
};

// One row: open the panel, check opensOn, send the press, then compare selected and shown with
// what Selected() and Shown() return.
struct NavCase {
    const char* panel;
    const char* opensOn;  // the button selected as it opens
    Press press;
    const char* selected;  // afterwards ("" none)
    const char* shown;     // afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in NavCase's namespace. A
// failing row then reads "GamePause + Down" and not as raw bytes.
void PrintTo(const NavCase& c, std::ostream* os) {
    *os << c.panel << " + " << c.press.name;
}

class NavigationTable : public NavigationTest, public ::testing::WithParamInterface<NavCase> {};

TEST_P(NavigationTable, EachPanelOpensWithASelectionAndEachKeyDoesItsPart) {
    const NavCase& c = GetParam();
    Open(c.panel);
    // Checked before the press, so a wrong starting selection is not mistaken for a wrong move.
    EXPECT_EQ(Selected(), c.opensOn) << "as it opens";
    Do(c.press);
    EXPECT_EQ(Selected(), c.selected) << c.press.name;
    EXPECT_EQ(Shown(), c.shown) << c.press.name;
    EXPECT_EQ(ErrorCount(), 0);
}

// The button each panel opens on. kResume is also expected after leaving Options: going back
// selects Resume again, not the Options button that led there.
constexpr const char* kResume = "GamePause/Panel/Resume";
constexpr const char* kMusicDown = "Options/Panel/Music/Down";
constexpr const char* kContinue = "Gameover/Panel/Buttons/Continue";
constexpr const char* kNext = "GameFinish/Panel/Buttons/Next";

// A press that closes the panel expects "" and "play", since nothing stays selected in play. Up
// from the first button wraps to the last, as from Resume to Home. Escape and the east button
// change nothing on Gameover, nor does Escape on GameFinish, as these have no back to go to.
INSTANTIATE_TEST_SUITE_P(
    Panels, NavigationTable,
    ::testing::Values(
        NavCase{"GamePause", kResume, Key("Down", SDL_SCANCODE_DOWN), "GamePause/Panel/Options",
                "GamePause"},
        NavCase{"GamePause", kResume, Key("Up", SDL_SCANCODE_UP), "GamePause/Panel/Home",
                "GamePause"},
        NavCase{"GamePause", kResume, Key("Enter", SDL_SCANCODE_RETURN), "", "play"},
        NavCase{"GamePause", kResume, Key("Space", SDL_SCANCODE_SPACE), "", "play"},
        NavCase{"GamePause", kResume, Key("Escape", SDL_SCANCODE_ESCAPE), "", "play"},
        NavCase{"GamePause", kResume, Pad("d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                "GamePause/Panel/Options", "GamePause"},
        NavCase{"GamePause", kResume, Pad("south", SDL_CONTROLLER_BUTTON_A), "", "play"},
        NavCase{"GamePause", kResume, Pad("east", SDL_CONTROLLER_BUTTON_B), "", "play"},
        NavCase{"GamePause", kResume, Pad("start", SDL_CONTROLLER_BUTTON_START), "", "play"},
        NavCase{"Options", kMusicDown, Key("Down", SDL_SCANCODE_DOWN), "Options/Panel/Effects/Down",
                "Options"},
        NavCase{"Options", kMusicDown, Key("Right", SDL_SCANCODE_RIGHT), "Options/Panel/Music/Up",
                "Options"},
        // up from the top wraps to the bottom row (Reset Keys, left of Back, is the nearer)
        NavCase{"Options", kMusicDown, Key("Up", SDL_SCANCODE_UP), "Options/Panel/Reset Keys",
                "Options"},
        NavCase{"Options", kMusicDown, Key("Space", SDL_SCANCODE_SPACE), kMusicDown, "Options"},
        NavCase{"Options", kMusicDown, Key("Escape", SDL_SCANCODE_ESCAPE), kResume, "GamePause"},
        NavCase{"Options", kMusicDown, Pad("east", SDL_CONTROLLER_BUTTON_B), kResume, "GamePause"},
        NavCase{"Gameover", kContinue, Key("Down", SDL_SCANCODE_DOWN),
                "Gameover/Panel/Buttons/Restart", "Gameover"},
        NavCase{"Gameover", kContinue, Key("Enter", SDL_SCANCODE_RETURN), "", "play"},
        NavCase{"Gameover", kContinue, Pad("south", SDL_CONTROLLER_BUTTON_A), "", "play"},
        NavCase{"Gameover", kContinue, Key("Escape", SDL_SCANCODE_ESCAPE), kContinue, "Gameover"},
        NavCase{"Gameover", kContinue, Pad("east", SDL_CONTROLLER_BUTTON_B), kContinue, "Gameover"},
        NavCase{"GameFinish", kNext, Key("Down", SDL_SCANCODE_DOWN),
                "GameFinish/Panel/Buttons/Restart", "GameFinish"},
        NavCase{"GameFinish", kNext, Pad("d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP),
                "GameFinish/Panel/Buttons/Home", "GameFinish"},
        NavCase{"GameFinish", kNext, Key("Escape", SDL_SCANCODE_ESCAPE), kNext, "GameFinish"}));

TEST_F(NavigationTest, TheWholeRoundWithTheKeyboardAlone) {
    Open("Options");
    float music = settings().musicVolume;
    Do(Key("Enter", SDL_SCANCODE_RETURN));
    // Compared with the volume read just before, so the test does not depend on the default, only
    // on there being a step of 0.1 left to take away.
    EXPECT_FLOAT_EQ(settings().musicVolume, music - 0.1f) << "Enter pressed Music -";
    Do(Key("Escape", SDL_SCANCODE_ESCAPE));
    ASSERT_EQ(Shown(), "GamePause");
    EXPECT_EQ(engine->time().timeScale, 0) << "back from the options, still paused";
    // Coming back selected Resume, so two Downs pass Options and reach Restart, and the two Ups
    // below return to Resume for Enter to press.
    Do(Key("Down", SDL_SCANCODE_DOWN));
    Do(Key("Down", SDL_SCANCODE_DOWN));
    EXPECT_EQ(Selected(), "GamePause/Panel/Restart");
    Do(Key("Up", SDL_SCANCODE_UP));
    Do(Key("Up", SDL_SCANCODE_UP));
    Do(Key("Enter", SDL_SCANCODE_RETURN));
    EXPECT_EQ(Shown(), "play");
    Do(Key("Escape", SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(Shown(), "GamePause") << "Escape pauses again";
}

TEST_F(NavigationTest, InPlayTheKeysStayTheGamesOwn) {
    StartPlaying();
    float y0 = player().transform().position().y;
    Do(Key("Space", SDL_SCANCODE_SPACE));
    Run(10);
    EXPECT_GT(player().transform().position().y, y0 + 0.3f) << "Space jumps";
    // Enter, Down and the east button work panels but belong to no action in the default bindings
    // (Drop is on S), so in play they should do nothing.
    Do(Key("Enter", SDL_SCANCODE_RETURN));
    Do(Key("Down", SDL_SCANCODE_DOWN));
    Do(Pad("east", SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(Shown(), "play") << "no button takes them, and the east button does not pause";
    EXPECT_EQ(Selected(), "");
}

TEST_F(NavigationTest, KeysThatWorkThePausePanelLeaveNothingForThePlayerToDoAfter) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "controller" : "keyboard");
        Open("GamePause");
        Vec3 at = player().transform().position();
        // Space and the south button both press a button in a panel and jump in play. The press
        // that resumes must be used up by the panel, or the player would jump as time starts
        // again.
        Do(pad ? Pad("south", SDL_CONTROLLER_BUTTON_A) : Key("Space", SDL_SCANCODE_SPACE));
        ASSERT_EQ(Shown(), "play") << "Resume pressed";
        Run(10);
        EXPECT_NEAR(player().transform().position().y, at.y, 0.01f) << "no jump on resuming";

        Do(Key("Escape", SDL_SCANCODE_ESCAPE));
        // Counted while paused, before the Shoot input is sent. A shot kept back until the game
        // resumes would change the count by the check below.
        int shots = gm().Bullet;
        Do(pad ? Pad("north", SDL_CONTROLLER_BUTTON_Y) : Key("F", SDL_SCANCODE_F));
        Do(Key("S", SDL_SCANCODE_S));  // down to Options, and back up
        Do(Key("Up", SDL_SCANCODE_UP));
        Do(Key("Enter", SDL_SCANCODE_RETURN));
        ASSERT_EQ(Shown(), "play");
        Run(10);
        EXPECT_EQ(gm().Bullet, shots) << "no shot fired in the pause";
        EXPECT_NEAR(player().transform().position().y, at.y, 0.01f) << "no drop or jump after";
        // The counterpart to the checks above: it shows that the player still answers, so standing
        // still was not just dead input.
        Do(Key("Space", SDL_SCANCODE_SPACE));
        Run(10);
        EXPECT_GT(player().transform().position().y, at.y + 0.3f) << "in play Space jumps";
        // Gives the second pass a fresh game. The calls stay balanced, because GoogleTest's own
        // TearDown closes the last SetUp.
        TearDown();
        SetUp();
    }
}

TEST_F(NavigationTest, TheHelpShowsTheBoundKeysOfTheDeviceInUse) {
    using D = UIEventSystem::Device;
    // Settings of their own, apart from the engine's: the first half tests the text alone, before
    // a level is loaded.
    GameSettings s;
    ControlsHelpLines keys = ControlsHelpFor(D::Keyboard, s);
    EXPECT_EQ(keys.move, "Move: A/D, Left/Right   Jump: Space, Up   Drop: S");
    EXPECT_EQ(keys.actions, "Strike: X   Shoot: F   Pause: Escape");
    EXPECT_EQ(ControlsHelpFor(D::Mouse, s), keys) << "a mouse comes with a keyboard";
    s.bindings.keys["Jump"] = {"Z"};
    // With two keys on each side the text pairs them, "A/D, Left/Right". With three against two it
    // lists each side whole, "A, C, Left / D, Right".
    s.bindings.keys["Left"] = {"A", "C", "Left"};
    keys = ControlsHelpFor(D::Keyboard, s);
    EXPECT_EQ(keys.move, "Move: A, C, Left / D, Right   Jump: Z   Drop: S");
    s.bindings.keys["Strike"] = {};
    EXPECT_EQ(ControlsHelpFor(D::Keyboard, s).actions, "Strike: (none)   Shoot: F   Pause: Escape");
    ControlsHelpLines pad = ControlsHelpFor(D::Controller, s);
    EXPECT_NE(pad.move.find("Jump: A"), std::string::npos) << pad.move;
    EXPECT_NE(pad.actions.find("Pause: Start"), std::string::npos) << pad.actions;
    // Each controller type shows its own layout; one not rebound shows the default.
    s.bindings.controllers["PS4"] = InputBindings::DefaultControllerLayout();
    s.bindings.controllers["PS4"]["Jump"] = {"x"};
    s.bindings.controllers["PS4"]["Strike"] = {"a"};
    ControlsHelpLines ps4 = ControlsHelpFor(D::Controller, s, "PS4");
    // The three spaces are the gap before the next action, so this also proves that X is the only
    // input listed for Jump. The layout stores "x" and the help shows "X".
    EXPECT_NE(ps4.move.find("Jump: X   "), std::string::npos) << ps4.move;
    EXPECT_NE(ps4.actions.find("Strike: A   "), std::string::npos) << ps4.actions;
    // Xbox One has no layout of its own here, so it must match the default text taken before the
    // PS4 changes.
    EXPECT_EQ(ControlsHelpFor(D::Controller, s, "Xbox One"), pad);
    EXPECT_NE(ControlsHelpFor(D::Touch, s).move.find("on screen"), std::string::npos);

    Load();
    Run(1);
    auto text = [&](const std::string& path) { return Obj(path).GetComponent<UIText>()->text; };
    EXPECT_EQ(text("Startmenu/Controls/Move"), ControlsHelpFor(D::Keyboard, settings()).move)
        << "the start card";
    // Lets the start card pass, since the Start press below has to pause a game that is already in
    // play.
    Run(120);
    // This one press does two things: it pauses, and it makes the controller the device whose
    // buttons the help shows.
    Do(Pad("start", SDL_CONTROLLER_BUTTON_START));
    ASSERT_EQ(Shown(), "GamePause");
    EXPECT_EQ(text("GamePause/Controls/Move"), ControlsHelpFor(D::Controller, settings()).move)
        << "paused with the controller: its buttons";
    Do(Key("Down", SDL_SCANCODE_DOWN));
    EXPECT_EQ(text("GamePause/Controls/Actions"), ControlsHelpFor(D::Keyboard, settings()).actions)
        << "a key pressed: the keys again";
}

TEST_F(NavigationTest, TheStartCardCarriesTheHudsHeartAndTheRigHasAToast) {
    Load();
    Run(1);
    for (const char* icon : {"Startmenu/Lives Icon", "GUI/Lives Icon"}) {
        auto* image = Obj(icon).GetComponent<UIImage>();
        // Asserted, not just expected, because the following lines dereference the image and then
        // its sprite.
        ASSERT_NE(image, nullptr) << icon;
        ASSERT_TRUE(image->sprite) << icon;
        EXPECT_EQ(image->sprite->name, "heart") << icon;
    }
    // No frame runs between the post and the checks, so the text and the active state must be set
    // by Post itself.
    EXPECT_TRUE(UIToast::Post(*engine, "Screenshot saved"));
    EXPECT_EQ(Obj("Toast/Text").GetComponent<UIText>()->text, "Screenshot saved");
    EXPECT_TRUE(Obj("Toast/Text").activeSelf());
}

}  // namespace
}  // namespace kelp::testing
