// Game controllers do the actions of their layout and drive the menus; with the keyboard they hold
// actions and menu keys together.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/render/sdl_input.h"

namespace kelp {
namespace {

// Feeds hand-built SDL events to an InputCollector and checks the InputFrame that Take returns,
// without a real controller or window. The three helpers fill in just the event fields the tests
// need. Each Take closes a frame: presses and releases belong to the frame they arrive in, while
// holds carry over to the next. The order of Handle and Take calls is therefore part of what is
// tested. The letterbox stays empty because no pointer events are sent.
SDL_Event Button(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

SDL_Event Axis(int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

SDL_Event KeyEvent(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    return e;
}

TEST(PadInputTest, ButtonsAndStickDoTheDefaultLayout) {
    Letterbox box{};
    struct {
        int button;
        Action action;
        const char* name;
    } cases[] = {{SDL_CONTROLLER_BUTTON_A, Action::Jump, "a"},
                 {SDL_CONTROLLER_BUTTON_DPAD_UP, Action::Jump, "dpup"},
                 {SDL_CONTROLLER_BUTTON_X, Action::Strike, "x"},
                 {SDL_CONTROLLER_BUTTON_Y, Action::Shoot, "y"},
                 {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Action::Left, "dpleft"},
                 {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Action::Right, "dpright"},
                 {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Action::Drop, "dpdown"},
                 {SDL_CONTROLLER_BUTTON_START, Action::Pause, "start"}};
    // A new collector for each row keeps a hold from one button out of the next row's result.
    for (auto& c : cases) {
        InputCollector in;
        in.Handle(Button(c.button, true), box);
        InputFrame f = in.Take();
        EXPECT_TRUE(f.Pressed(c.action)) << c.name;
        // A controller nobody announced is of the type of no name.
        EXPECT_EQ(f.presses, (std::vector<DevicePress>{{"Other", c.name}}));
        // The release comes after the first Take, so it lands in a frame of its own, where the
        // action is released and no longer held.
        in.Handle(Button(c.button, false), box);
        f = in.Take();
        EXPECT_TRUE(f.Released(c.action)) << c.name;
        EXPECT_FALSE(f.Held(c.action));
    }
    InputCollector in;
    // 8000 of 32767 is about a quarter of the stick's way, too little to count as a direction.
    in.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTX, 8000), box);
    InputFrame rest = in.Take();
    EXPECT_FALSE(rest.actionHeld.any() || rest.held.any()) << "a resting stick moves nothing";
    in.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000), box);
    InputFrame f = in.Take();
    EXPECT_TRUE(f.Pressed(Action::Left));
    EXPECT_TRUE(f.Pressed(Key::Left)) << "the stick moves through the menus too";
    // A stick direction is named by its axis and a sign, so binding "leftx-" means pushing left.
    EXPECT_EQ(f.presses, (std::vector<DevicePress>{{"Other", "leftx-"}}));
    // The stick jumps from one side to the other in a single event, so one frame must both release
    // Left and press Right.
    in.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTX, 30000), box);
    f = in.Take();
    EXPECT_TRUE(f.Released(Action::Left));
    EXPECT_TRUE(f.Pressed(Action::Right));
    // SDL counts the stick's Y axis downwards, so a positive value means down.
    in.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTY, 30000), box);
    EXPECT_TRUE(in.Take().Pressed(Action::Drop));
    in.Handle(Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767), box);
    // The stick is still pushed on both axes here, yet the list holds just the trigger: presses
    // names new presses, not holds.
    EXPECT_EQ(in.Take().presses, (std::vector<DevicePress>{{"Other", "righttrigger"}}));
}

TEST(PadInputTest, TheMenusReadTheDpadSouthStartAndBack) {
    Letterbox box{};
    struct {
        int button;
        Key key;
    } cases[] = {{SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left},
                 {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Right},
                 {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Up},
                 {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::Down},
                 {SDL_CONTROLLER_BUTTON_A, Key::Enter},
                 {SDL_CONTROLLER_BUTTON_START, Key::Escape},
                 {SDL_CONTROLLER_BUTTON_BACK, Key::Tab}};
    for (auto& c : cases) {
        InputCollector in;
        in.Handle(Button(c.button, true), box);
        EXPECT_TRUE(in.Take().Pressed(c.key)) << KeyName(c.key);
        in.Handle(Button(c.button, false), box);
        EXPECT_TRUE(in.Take().Released(c.key)) << KeyName(c.key);
    }
}

TEST(PadInputTest, ButtonsRebindLikeKeys) {
    Letterbox box{};
    InputCollector in;
    InputBindings b;
    b.controllers["Other"] = InputBindings::DefaultControllerLayout();
    // The assignment replaces the whole list for Jump, so both "a" and "dpup" from the copied
    // default layout stop jumping.
    b.controllers["Other"]["Jump"] = {"b"};
    b.controllers["Other"]["Shoot"] = {"righttrigger"};
    in.SetBindings(b);
    in.Handle(Button(SDL_CONTROLLER_BUTTON_A, true), box);
    EXPECT_FALSE(in.Take().Pressed(Action::Jump)) << "south no longer jumps";
    in.Handle(Button(SDL_CONTROLLER_BUTTON_B, true), box);
    EXPECT_TRUE(in.Take().Pressed(Action::Jump));
    in.Handle(Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000), box);
    EXPECT_TRUE(in.Take().Pressed(Action::Shoot));
}

TEST(PadInputTest, AnActionHeldOnBothStaysHeldUntilBothLetGo) {
    Letterbox box{};
    InputCollector in;
    in.Handle(KeyEvent(SDL_SCANCODE_SPACE, true), box);
    in.Handle(Button(SDL_CONTROLLER_BUTTON_A, true), box);
    InputFrame f = in.Take();
    EXPECT_TRUE(f.Pressed(Action::Jump));
    // Space goes up while A is still down, so Jump stays held and no release is reported. The
    // release comes with the last of the two.
    in.Handle(KeyEvent(SDL_SCANCODE_SPACE, false), box);
    f = in.Take();
    EXPECT_TRUE(f.Held(Action::Jump));
    EXPECT_FALSE(f.Released(Action::Jump));
    in.Handle(Button(SDL_CONTROLLER_BUTTON_A, false), box);
    EXPECT_TRUE(in.Take().Released(Action::Jump));
}

}  // namespace
}  // namespace kelp
