// Game controllers map onto the same keys as the keyboard, and the two hold keys together.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/render/sdl_input.h"

namespace kelp {
namespace {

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

TEST(PadInputTest, ButtonsAndStickPressTheGameKeys) {
    Letterbox box{};
    struct {
        int button;
        Key key;
    } cases[] = {{SDL_CONTROLLER_BUTTON_A, Key::Space},
                 {SDL_CONTROLLER_BUTTON_X, Key::X},
                 {SDL_CONTROLLER_BUTTON_Y, Key::F},
                 {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left},
                 {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Right},
                 {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::S},
                 {SDL_CONTROLLER_BUTTON_START, Key::Escape}};
    for (auto& c : cases) {
        InputCollector in;
        in.Handle(Button(c.button, true), box);
        InputFrame f = in.Take();
        EXPECT_TRUE(f.Pressed(c.key)) << KeyName(c.key);
        in.Handle(Button(c.button, false), box);
        f = in.Take();
        EXPECT_TRUE(f.Released(c.key)) << KeyName(c.key);
        EXPECT_FALSE(f.Held(c.key));
    }
    InputCollector in;
    in.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTX, 8000), box);
    EXPECT_FALSE(in.Take().held.any()) << "a resting stick moves nothing";
    in.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000), box);
    EXPECT_TRUE(in.Take().Pressed(Key::Left));
    in.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTX, 30000), box);
    InputFrame f = in.Take();
    EXPECT_TRUE(f.Released(Key::Left));
    EXPECT_TRUE(f.Pressed(Key::Right));
    in.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTY, 30000), box);
    EXPECT_TRUE(in.Take().Pressed(Key::S));
}

TEST(PadInputTest, AKeyHeldOnBothStaysHeldUntilBothLetGo) {
    Letterbox box{};
    InputCollector in;
    in.Handle(KeyEvent(SDL_SCANCODE_SPACE, true), box);
    in.Handle(Button(SDL_CONTROLLER_BUTTON_A, true), box);
    InputFrame f = in.Take();
    EXPECT_TRUE(f.Pressed(Key::Space));
    in.Handle(KeyEvent(SDL_SCANCODE_SPACE, false), box);
    f = in.Take();
    EXPECT_TRUE(f.Held(Key::Space));
    EXPECT_FALSE(f.Released(Key::Space));
    in.Handle(Button(SDL_CONTROLLER_BUTTON_A, false), box);
    EXPECT_TRUE(in.Take().Released(Key::Space));
}

}  // namespace
}  // namespace kelp
