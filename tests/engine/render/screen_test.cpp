// The logical screen in a window (whole-number scaling, letterbox, the two scalings, pointer
// mapping), the view maths against the camera, the frame pacer, and window events turned into
// input frames.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"
#include "engine/render/screen_math.h"
#include "engine/render/sdl_input.h"

namespace kelp {
namespace {

// Checks the screen and input code by plain calls, without opening a window. The fitting functions
// turn an output size into a box for the 480x270 picture, and that same box maps pointer positions
// back to logical pixels, so the pointer tests build on the fitting ones. The view test compares
// pixel positions with the camera's own answer. The pacer tests feed in tick lengths and count
// frames, and the input tests feed SDL events to a collector and look at the frames it hands out.
TEST(LetterboxTest, WholeScalesCentredWithBars) {
    struct Case {
        int w, h;
        Letterbox expected;
    } cases[] = {
        {480, 270, {1, 0, 0, 480, 270}},       {1920, 1080, {4, 0, 0, 1920, 1080}},
        {1280, 720, {2, 160, 90, 960, 540}},    // 2.67 fits: 2, bars all round
        {1920, 1200, {4, 0, 60, 1920, 1080}},   // 16:10: bars top and bottom
        {2560, 1080, {4, 320, 0, 1920, 1080}},  // ultra-wide: bars at the sides
        {959, 539, {1, 239, 134, 480, 270}},    // just short of 2
        {1000, 300, {1, 260, 15, 480, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The scale is the largest whole number that fits both ways, and the rest is halved and
        // rounded down. For 959x539 that is 1, with (959 - 480) / 2 = 239 and (539 - 270) / 2 =
        // 134.
        EXPECT_EQ(FitLogical(c.w, c.h), c.expected);
    }
}

TEST(LetterboxTest, ASmallerOutputShrinksToFitWithNothingCut) {
    // The width allows 240 / 480 = 0.5 and the height 0.74, so the smaller one counts. The picture
    // is 135 high, and (200 - 135) / 2 rounds down to 32.
    Letterbox b = FitLogical(240, 200);
    EXPECT_FLOAT_EQ(b.scale, 0.5f);
    EXPECT_EQ(b.w, 240);
    EXPECT_EQ(b.h, 135);
    EXPECT_EQ(b.y, 32);
    // An output with no width has no scale to compute and gives the default box.
    EXPECT_EQ(FitLogical(0, 100), Letterbox{});
}

TEST(LetterboxTest, WindowPixelsMapToLogicalPointsTopLeftOrigin) {
    Letterbox b = FitLogical(1280, 720);  // scale 2 at (160, 90)
    EXPECT_EQ(WindowToLogical(b, 160, 90), (Vec2{0, 0}));
    EXPECT_EQ(WindowToLogical(b, 160 + 2 * 100, 90 + 2 * 50), (Vec2{100, 50}));
    // Without clamping, the window's corner would be (-80, -45) in logical pixels.
    EXPECT_EQ(WindowToLogical(b, 0, 0), (Vec2{0, 0})) << "the bars clamp to the edge";
    EXPECT_EQ(WindowToLogical(b, 1280, 720), (Vec2{480, 270}));
}

TEST(ScalingTest, BothModesPlaceThePictureAndItsBorders) {
    struct Case {
        int w, h;
        Scaling scaling;
        Letterbox box;
        // The whole-number enlargement made first; smooth tells whether a smoothed reduction to
        // the box's size follows.
        int prescale;
        bool smooth;
        int left, right, top, bottom;
    } cases[] = {
        // 2.67 logical pixels per pixel: Fill reaches every edge, from a 3x enlargement.
        {1280, 720, Scaling::Fill, {1280.0f / 480, 0, 0, 1280, 720}, 3, true, 0, 0, 0, 0},
        {1280, 720, Scaling::PixelPerfect, {2, 160, 90, 960, 540}, 2, false, 160, 160, 90, 90},
        // A whole scale fits exactly: the same picture both ways, nothing smoothed.
        {1920, 1080, Scaling::Fill, {4, 0, 0, 1920, 1080}, 4, false, 0, 0, 0, 0},
        {1920, 1080, Scaling::PixelPerfect, {4, 0, 0, 1920, 1080}, 4, false, 0, 0, 0, 0},
        // 4:3: the width runs out first; borders above and below.
        {800, 600, Scaling::Fill, {800.0f / 480, 0, 75, 800, 450}, 2, true, 0, 0, 75, 75},
        {800, 600, Scaling::PixelPerfect, {1, 160, 165, 480, 270}, 1, false, 160, 160, 165, 165},
        // 21:9: the height runs out first; borders at the sides.
        {3440, 1440, Scaling::Fill, {2560.0f / 480, 440, 0, 2560, 1440}, 6, true, 440, 440, 0, 0},
        {3440, 1440, Scaling::PixelPerfect, {5, 520, 45, 2400, 1350}, 5, false, 520, 520, 45, 45},
        // Odd leftovers go to the right and bottom borders.
        {1281, 721, Scaling::PixelPerfect, {2, 160, 90, 960, 540}, 2, false, 160, 161, 90, 91},
        // Smaller than the logical screen: shrunk to fit, both ways alike, no smoothing.
        {240, 200, Scaling::Fill, {0.5f, 0, 32, 240, 135}, 1, false, 0, 0, 32, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " +
                     ScalingName(c.scaling));
        ScreenFit f = FitScreen(c.w, c.h, c.scaling);
        // Compared apart from the other box members because a scale such as 1280 / 480 has no
        // exact float value.
        EXPECT_FLOAT_EQ(f.box.scale, c.box.scale);
        EXPECT_EQ((std::array{f.box.x, f.box.y, f.box.w, f.box.h}),
                  (std::array{c.box.x, c.box.y, c.box.w, c.box.h}));
        EXPECT_EQ(f.prescale, c.prescale);
        EXPECT_EQ(f.smooth, c.smooth);
        EXPECT_EQ((std::array{f.left, f.right, f.top, f.bottom}),
                  (std::array{c.left, c.right, c.top, c.bottom}));
        // Whatever the rounding, the borders and the box must add up to the output, so an odd
        // leftover pixel belongs to one of the borders.
        EXPECT_EQ(f.left + f.box.w + f.right, c.w);
        EXPECT_EQ(f.top + f.box.h + f.bottom, c.h);
        if (f.smooth) {
            // The prescale is the scale rounded up. For 1280 wide it is 3: 3 * 480 = 1440 covers
            // 1280, while 2 * 480 = 960 would not.
            EXPECT_GE(f.prescale * 480, f.box.w) << "the smooth step only ever reduces";
            EXPECT_LT((f.prescale - 1) * 480, f.box.w) << "from the smallest whole enlargement";
        }
    }
    EXPECT_EQ(FitScreen(0, 720, Scaling::Fill), ScreenFit{});
}

TEST(ScalingTest, FillKeepsTheScreensShapeAtAnySize) {
    // The step of 37 gives many widths that are no multiple of 480. No size here is smaller than
    // the logical screen, so the shrinking case stays out.
    for (int w = 480; w <= 4000; w += 37)
        for (int h : {270, 333, 720, 1024, 1600}) {
            ScreenFit f = FitScreen(w, h, Scaling::Fill);
            ASSERT_TRUE(f.box.w == w || f.box.h == h) << w << "x" << h << ": one axis is full";
            ASSERT_LE(f.box.w, w);
            ASSERT_LE(f.box.h, h);
            // The box has whole pixels, so its shape can be slightly off: one pixel of width
            // changes the ratio by 1 / h, one of height by about 1.78 / h.
            ASSERT_NEAR(static_cast<double>(f.box.w) / f.box.h, 16.0 / 9.0, 2.0 / f.box.h)
                << w << "x" << h;
            ASSERT_GE(f.box.w, FitScreen(w, h, Scaling::PixelPerfect).box.w);
        }
}

TEST(ScalingTest, NamesReadBackAndOthersAreRefused) {
    for (Scaling s : {Scaling::Fill, Scaling::PixelPerfect})
        EXPECT_EQ(ScalingFromName(ScalingName(s)), s);
    // Case does not matter, and a space, hyphen or underscore may join the words. The start of a
    // name, such as "pixel", is not enough.
    struct {
        const char* name;
        std::optional<Scaling> expected;
    } cases[] = {{"fill", Scaling::Fill},
                 {"FILL", Scaling::Fill},
                 {"pixel-perfect", Scaling::PixelPerfect},
                 {"Pixel perfect", Scaling::PixelPerfect},
                 {"pixel_perfect", Scaling::PixelPerfect},
                 {"stretch", std::nullopt},
                 {"", std::nullopt},
                 {"pixel", std::nullopt}};
    for (auto& c : cases) EXPECT_EQ(ScalingFromName(c.name), c.expected) << c.name;
}

TEST(ScalingTest, PointerMapsThroughAFilledWindow) {
    Letterbox b = FitScreen(1280, 720, Scaling::Fill).box;
    EXPECT_EQ(WindowToLogical(b, 0, 0), (Vec2{0, 0}));
    Vec2 mid = WindowToLogical(b, 640, 360);
    EXPECT_NEAR(mid.x, 240, 1e-3);
    EXPECT_NEAR(mid.y, 135, 1e-3);
    // The picture is 800x450 and begins at row 75, so its bottom right corner is at (800, 525) in
    // the window.
    Vec2 end = WindowToLogical(FitScreen(800, 600, Scaling::Fill).box, 800, 75 + 450);
    EXPECT_NEAR(end.x, 480, 1e-3);
    EXPECT_NEAR(end.y, 270, 1e-3);
}

TEST(ViewTest, MatchesTheCameraAndCentresIt) {
    Registry registry;
    RegisterRenderTypes(registry);
    Engine engine("", registry);
    auto* cam = engine.CreateObject("Cam")->AddComponent<Camera>();
    cam->orthographicSize = 8.4375f;  // 16 pixels per unit
    cam->transform().localPosition = Vec3{3, -2, -10};
    View v = View::Of(*cam);
    EXPECT_FLOAT_EQ(v.pixelsPerUnit, 16);
    // The camera's own position always falls on the middle of the screen.
    EXPECT_EQ(v.ToPixels({3, -2}), (Vec2{240, 135}));
    // For (10, 1) the point is 7 units right of the camera and 3 above it: x = 240 + 112 = 352 and
    // y = 135 - 48 = 87.
    for (Vec2 p : {Vec2{3, -2}, Vec2{10, 1}, Vec2{-5.5f, -9}}) {
        Vec3 s = cam->WorldToScreenPoint(Vec3{p});
        Vec2 q = v.ToPixels(p);
        EXPECT_NEAR(q.x, s.x, 1e-3);
        EXPECT_NEAR(q.y, 270 - s.y, 1e-3)
            << "screen points count from the bottom, pixels from the top";
    }
    // Half the view is 240 / 16 = 15 units, so its right edge is at 18. A box starting at 17.9
    // still counts as seen, one starting at 18.1 does not.
    EXPECT_TRUE(v.Overlaps({3 + v.halfWidth - 0.1f, -2}, {40, -1}));
    EXPECT_FALSE(v.Overlaps({3 + v.halfWidth + 0.1f, -2}, {40, -1}));
}

TEST(FramePacerTest, StepsWholeFramesAtAnyDisplayRate) {
    struct Case {
        const char* name;
        double refresh;  // Hz
        // Each row lasts ten seconds, for example 1440 / 144, and so expects 600 frames at 60 per
        // second.
        int ticks;
        int expectedFrames;
    } cases[] = {{"60 Hz", 60, 600, 600},
                 {"144 Hz", 144, 1440, 600},
                 {"30 Hz", 30, 300, 600},
                 {"75 Hz", 75, 750, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer;
        int frames = 0, most = 0;
        for (int i = 0; i < c.ticks; ++i) {
            int n = pacer.Advance(1.0 / c.refresh);
            frames += n;
            most = std::max(most, n);
        }
        // The summed tick lengths are not exact, so a frame may fall just before or after the end.
        EXPECT_NEAR(frames, c.expectedFrames, 1);
        // At 30 Hz a tick is worth two frames, and rounding may make one of them three. At 60 Hz
        // and above a tick never gives more than one.
        EXPECT_LE(most, c.refresh < 60 ? 3 : 1);
    }
}

TEST(FramePacerTest, ALongStallIsDroppedNotCaughtUp) {
    FramePacer pacer(1.0 / 60, 4);
    // Two seconds would be 120 frames, but the pacer was built with a limit of 4 for one call.
    EXPECT_EQ(pacer.Advance(2.0), 4);
    // The other frames must be gone: if they were kept, this call with no time passed would return
    // more of them.
    EXPECT_EQ(pacer.Advance(0), 0);
    EXPECT_EQ(pacer.Advance(1.0 / 60), 1);
    // Time running backwards gives no frames instead of a negative count.
    EXPECT_EQ(pacer.Advance(-1), 0);
}

SDL_Event KeyEvent(Uint32 type, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    // SDL marks the key-down events of a key that is kept pressed with this flag.
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

TEST(InputTest, KeysBecomePressesHoldsAndReleasesOfOneFrame) {
    InputCollector in;
    Letterbox box = FitLogical(480, 270);
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D), box);
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE), box);
    in.Handle(KeyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE), box);  // tapped within the frame
    // Space went down and up before this Take, so the frame reports both a press and a release but
    // no hold. Without that, a quick tap would be lost.
    InputFrame f1 = in.Take();
    EXPECT_TRUE(f1.Pressed(Action::Right) && f1.Held(Action::Right));
    EXPECT_TRUE(f1.Pressed(Key::Space) && f1.Released(Key::Space)) << "the menus' Space";
    EXPECT_FALSE(f1.Held(Key::Space));
    EXPECT_TRUE(f1.Pressed(Action::Jump) && f1.Released(Action::Jump));
    // The presses keep the order of the events. An empty device name stands for the keyboard.
    EXPECT_EQ(f1.presses, (std::vector<DevicePress>{{"", "D"}, {"", "Space"}}));
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D, true), box);  // auto-repeat
    InputFrame f2 = in.Take();
    EXPECT_TRUE(f2.Held(Action::Right));
    EXPECT_FALSE(f2.Pressed(Action::Right)) << "a repeat is no press";
    EXPECT_TRUE(f2.presses.empty());
    in.Handle(KeyEvent(SDL_KEYUP, SDL_SCANCODE_D), box);
    InputFrame f3 = in.Take();
    EXPECT_TRUE(f3.Released(Action::Right));
    EXPECT_FALSE(f3.Held(Action::Right));
    // With nothing held and no new events, the frame equals a default one, so no press or release
    // is left over from earlier frames.
    EXPECT_EQ(in.Take(), InputFrame{});
}

TEST(InputTest, TheMenusReadAFewKeysByTheirPlace) {
    struct Case {
        SDL_Scancode sc;
        Key key;
    } cases[] = {{SDL_SCANCODE_LEFT, Key::Left},    {SDL_SCANCODE_RIGHT, Key::Right},
                 {SDL_SCANCODE_UP, Key::Up},        {SDL_SCANCODE_DOWN, Key::Down},
                 {SDL_SCANCODE_SPACE, Key::Space},  {SDL_SCANCODE_ESCAPE, Key::Escape},
                 {SDL_SCANCODE_RETURN, Key::Enter}, {SDL_SCANCODE_KP_ENTER, Key::Enter},
                 {SDL_SCANCODE_TAB, Key::Tab}};
    // Both Enter keys give the same menu key, so the mapping cannot be turned round.
    for (const Case& c : cases) EXPECT_EQ(KeyForScancode(c.sc), c.key) << KeyName(c.key);
    for (SDL_Scancode other : {SDL_SCANCODE_A, SDL_SCANCODE_Q, SDL_SCANCODE_F11})
        EXPECT_FALSE(KeyForScancode(other).has_value()) << SDL_GetScancodeName(other);
}

TEST(InputTest, AnyKeyDoesWhatTheBindingsSay) {
    InputCollector in;
    Letterbox box = FitLogical(480, 270);
    InputBindings b;
    b.keys["Jump"] = {"K"};
    // Two keys for one action, of which the test presses the second.
    b.keys["Shoot"] = {"Left Shift", "Keypad 4"};
    in.SetBindings(b);
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_K), box);
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_4), box);
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE), box);
    InputFrame f = in.Take();
    EXPECT_TRUE(f.Pressed(Action::Jump));
    EXPECT_TRUE(f.Pressed(Action::Shoot));
    EXPECT_TRUE(f.Pressed(Key::Space)) << "the menus still read Space";
    EXPECT_EQ(f.presses, (std::vector<DevicePress>{{"", "K"}, {"", "Keypad 4"}, {"", "Space"}}));
    in.Handle(KeyEvent(SDL_KEYUP, SDL_SCANCODE_K), box);
    f = in.Take();
    // Space has been down since before K was released. If it still counted for Jump, the action
    // would stay held and no release would show.
    EXPECT_TRUE(f.Released(Action::Jump)) << "Space, held, jumps no more";
    // Bindings that change while a key is held take it over at once.
    b.keys["Jump"] = {"Space"};
    in.SetBindings(b);
    // No key event came since the last Take: the press follows from the new bindings and the Space
    // key that is still down.
    EXPECT_TRUE(in.Take().Pressed(Action::Jump));
}

TEST(InputTest, PointerEventsArriveInLogicalPixelsAndFocusLossLetsGo) {
    InputCollector in;
    Letterbox box = FitLogical(1280, 720);  // scale 2 at (160, 90)
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    // Window pixels, as SDL reports them: 160 + 240 = 400 across and 90 + 80 = 170 down, which the
    // box turns back into (120, 40).
    down.button.x = 160 + 2 * 120;
    down.button.y = 90 + 2 * 40;
    in.Handle(down, box);
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LEFT), box);
    InputFrame f = in.Take();
    ASSERT_EQ(f.pointer.size(), 1u);
    EXPECT_EQ(f.pointer[0], (PointerEvent{PointerEvent::Type::Down, 0, 120, 40}));
    // Lets go of the arrow key and the mouse button without an event for either. The next frame
    // has to show the releases, including an Up for the pointer, or a key and a drag would stay
    // stuck.
    in.ReleaseAll();
    InputFrame g = in.Take();
    EXPECT_TRUE(g.Released(Key::Left));
    EXPECT_FALSE(g.Held(Key::Left));
    EXPECT_TRUE(g.Released(Action::Left));
    EXPECT_FALSE(g.Held(Action::Left));
    ASSERT_EQ(g.pointer.size(), 1u);
    EXPECT_EQ(g.pointer[0].type, PointerEvent::Type::Up);
}

}  // namespace
}  // namespace kelp
