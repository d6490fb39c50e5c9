// Which device the player is using, as the window reports it and the UI keeps it: a finger is
// told from a mouse, a controller from the keyboard.
#include <gtest/gtest.h>

#include "tests/engine/ui/ui_test_support.h"

namespace kelp::ui_test {
namespace {

// Down and up events built here share one fingerId, which lets the test check that both get the
// same pointer id. SDL gives finger positions as fractions of the window, so 0.5, 0.5 is its
// middle.
SDL_Event Finger(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 2;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.5f;
    return e;
}

TEST(PointerInputTest, FingersAreMarkedAsTouchAndTheMouseIsNot) {
    InputCollector in;
    Letterbox box{1, 0, 0, 480, 270};
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 50;
    in.Handle(down, box);
    in.Handle(Finger(SDL_FINGERDOWN), box);
    in.Handle(Finger(SDL_FINGERUP), box);
    SDL_Event fromTouch = down;  // the mouse event SDL makes of a finger: the finger counts
    fromTouch.button.which = SDL_TOUCH_MOUSEID;
    in.Handle(fromTouch, box);
    InputFrame f = in.Take();
    // Four events went in and three come out: the mouse press, the finger down and the finger up.
    // The press whose `which` is SDL_TOUCH_MOUSEID is dropped, otherwise a tap would count twice.
    ASSERT_EQ(f.pointer.size(), 3u);
    EXPECT_FALSE(f.pointer[0].touch);
    EXPECT_EQ(f.pointer[0].id, 0);
    EXPECT_TRUE(f.pointer[1].touch);
    EXPECT_TRUE(f.pointer[2].touch);
    EXPECT_EQ(f.pointer[1].id, f.pointer[2].id) << "one finger, one id";
}

TEST(PointerInputTest, TheFrameSaysWhetherAControllerPressedTheLatestKey) {
    InputCollector in;
    Letterbox box{};
    EXPECT_FALSE(in.Take().controller);
    in.Handle(UiTest::PadButton(SDL_CONTROLLER_BUTTON_A, true), box);
    EXPECT_TRUE(in.Take().controller);
    // The flag outlives the frame that set it: this second Take had no events before it and still
    // reports the controller.
    EXPECT_TRUE(in.Take().controller) << "until another device presses a key";
    in.Handle(UiTest::KeyEvent(SDL_SCANCODE_D, true), box);
    EXPECT_FALSE(in.Take().controller);
    in.Handle(UiTest::PadButton(SDL_CONTROLLER_BUTTON_A, false), box);
    EXPECT_FALSE(in.Take().controller) << "letting go is no choice of device";
    in.Handle(UiTest::PadButton(SDL_CONTROLLER_BUTTON_B, true), box);
    InputFrame f = in.Take();
    EXPECT_TRUE(f.Pressed(Key::Back)) << "the east button";
    EXPECT_FALSE(f.Pressed(Key::Escape)) << "is no pause in play";
}

TEST_F(UiTest, TheEventSystemFollowsTheDeviceInUse) {
    AddSystems();
    Spawn(Button("Hud", 0, 100, "Hud", 40, 20));
    Frame();
    using D = UIEventSystem::Device;
    EXPECT_EQ(events().device(), D::Keyboard);
    Frame({PadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true)});
    EXPECT_EQ(events().device(), D::Controller);
    // The extra arguments make this a touch with pointer id 11. The release below repeats the id,
    // so the two pair up as one tap.
    Pointer({At("Hud", PointerEvent::Type::Down, true, 11)});
    EXPECT_EQ(events().device(), D::Touch);
    EXPECT_TRUE(events().touchInUse());
    Pointer({At("Hud", PointerEvent::Type::Up, true, 11)});
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Hud"}) << "a tap clicks";
    // Press and release may share a frame and still make a click. The call list is not cleared
    // after the tap, so the count below goes from 1 to 2.
    Pointer({At("Hud", PointerEvent::Type::Down), At("Hud", PointerEvent::Type::Up)});
    EXPECT_EQ(events().device(), D::Mouse);
    EXPECT_FALSE(events().touchInUse());
    EXPECT_TRUE(events().pointerInUse());
    EXPECT_EQ(ops().calls.size(), 2u) << "a mouse click clicks as well";
    Frame({KeyEvent(SDL_SCANCODE_X, true)});
    EXPECT_EQ(events().device(), D::Keyboard);
}

}  // namespace
}  // namespace kelp::ui_test
