// The logical screen in a window (whole-number scaling, letterbox, pointer mapping), the view
// maths against the camera, the frame pacer, and window events turned into input frames.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"
#include "engine/render/screen_math.h"
#include "engine/render/sdl_input.h"

namespace kelp {
namespace {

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
        EXPECT_EQ(FitLogical(c.w, c.h), c.expected);
    }
}

TEST(LetterboxTest, ASmallerOutputShrinksToFitWithNothingCut) {
    Letterbox b = FitLogical(240, 200);
    EXPECT_FLOAT_EQ(b.scale, 0.5f);
    EXPECT_EQ(b.w, 240);
    EXPECT_EQ(b.h, 135);
    EXPECT_EQ(b.y, 32);
    EXPECT_EQ(FitLogical(0, 100), Letterbox{});
}

TEST(LetterboxTest, WindowPixelsMapToLogicalPointsTopLeftOrigin) {
    Letterbox b = FitLogical(1280, 720);  // scale 2 at (160, 90)
    EXPECT_EQ(WindowToLogical(b, 160, 90), (Vec2{0, 0}));
    EXPECT_EQ(WindowToLogical(b, 160 + 2 * 100, 90 + 2 * 50), (Vec2{100, 50}));
    EXPECT_EQ(WindowToLogical(b, 0, 0), (Vec2{0, 0})) << "the bars clamp to the edge";
    EXPECT_EQ(WindowToLogical(b, 1280, 720), (Vec2{480, 270}));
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
    EXPECT_EQ(v.ToPixels({3, -2}), (Vec2{240, 135}));
    for (Vec2 p : {Vec2{3, -2}, Vec2{10, 1}, Vec2{-5.5f, -9}}) {
        Vec3 s = cam->WorldToScreenPoint(Vec3{p});
        Vec2 q = v.ToPixels(p);
        EXPECT_NEAR(q.x, s.x, 1e-3);
        EXPECT_NEAR(q.y, 270 - s.y, 1e-3)
            << "screen points count from the bottom, pixels from the top";
    }
    EXPECT_TRUE(v.Overlaps({3 + v.halfWidth - 0.1f, -2}, {40, -1}));
    EXPECT_FALSE(v.Overlaps({3 + v.halfWidth + 0.1f, -2}, {40, -1}));
}

TEST(FramePacerTest, StepsWholeFramesAtAnyDisplayRate) {
    struct Case {
        const char* name;
        double refresh;  // Hz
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
        EXPECT_NEAR(frames, c.expectedFrames, 1);
        EXPECT_LE(most, c.refresh < 60 ? 3 : 1);
    }
}

TEST(FramePacerTest, ALongStallIsDroppedNotCaughtUp) {
    FramePacer pacer(1.0 / 60, 4);
    EXPECT_EQ(pacer.Advance(2.0), 4);
    EXPECT_EQ(pacer.Advance(0), 0);
    EXPECT_EQ(pacer.Advance(1.0 / 60), 1);
    EXPECT_EQ(pacer.Advance(-1), 0);
}

SDL_Event KeyEvent(Uint32 type, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

TEST(InputTest, KeysBecomePressesHoldsAndReleasesOfOneFrame) {
    InputCollector in;
    Letterbox box = FitLogical(480, 270);
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D), box);
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE), box);
    in.Handle(KeyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE), box);  // tapped within the frame
    InputFrame f1 = in.Take();
    EXPECT_TRUE(f1.Pressed(Key::D) && f1.Held(Key::D));
    EXPECT_TRUE(f1.Pressed(Key::Space) && f1.Released(Key::Space));
    EXPECT_FALSE(f1.Held(Key::Space));
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D, true), box);  // auto-repeat
    InputFrame f2 = in.Take();
    EXPECT_TRUE(f2.Held(Key::D));
    EXPECT_FALSE(f2.Pressed(Key::D)) << "a repeat is no press";
    in.Handle(KeyEvent(SDL_KEYUP, SDL_SCANCODE_D), box);
    InputFrame f3 = in.Take();
    EXPECT_TRUE(f3.Released(Key::D));
    EXPECT_FALSE(f3.Held(Key::D));
    EXPECT_EQ(in.Take(), InputFrame{});
}

TEST(InputTest, EveryGameKeyHasAPhysicalKey) {
    struct Case {
        SDL_Scancode sc;
        Key key;
    } cases[] = {{SDL_SCANCODE_LEFT, Key::Left},    {SDL_SCANCODE_RIGHT, Key::Right},
                 {SDL_SCANCODE_UP, Key::Up},        {SDL_SCANCODE_DOWN, Key::Down},
                 {SDL_SCANCODE_A, Key::A},          {SDL_SCANCODE_D, Key::D},
                 {SDL_SCANCODE_W, Key::W},          {SDL_SCANCODE_S, Key::S},
                 {SDL_SCANCODE_SPACE, Key::Space},  {SDL_SCANCODE_F, Key::F},
                 {SDL_SCANCODE_X, Key::X},          {SDL_SCANCODE_ESCAPE, Key::Escape},
                 {SDL_SCANCODE_RETURN, Key::Enter}, {SDL_SCANCODE_TAB, Key::Tab},
                 {SDL_SCANCODE_F11, Key::F11},      {SDL_SCANCODE_Z, Key::Z},
                 {SDL_SCANCODE_C, Key::C},          {SDL_SCANCODE_P, Key::P}};
    for (const Case& c : cases) EXPECT_EQ(KeyForScancode(c.sc), c.key) << KeyName(c.key);
    EXPECT_FALSE(KeyForScancode(SDL_SCANCODE_Q).has_value());
}

TEST(InputTest, PointerEventsArriveInLogicalPixelsAndFocusLossLetsGo) {
    InputCollector in;
    Letterbox box = FitLogical(1280, 720);  // scale 2 at (160, 90)
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 160 + 2 * 120;
    down.button.y = 90 + 2 * 40;
    in.Handle(down, box);
    in.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LEFT), box);
    InputFrame f = in.Take();
    ASSERT_EQ(f.pointer.size(), 1u);
    EXPECT_EQ(f.pointer[0], (PointerEvent{PointerEvent::Type::Down, 0, 120, 40}));
    in.ReleaseAll();
    InputFrame g = in.Take();
    EXPECT_TRUE(g.Released(Key::Left));
    EXPECT_FALSE(g.Held(Key::Left));
    ASSERT_EQ(g.pointer.size(), 1u);
    EXPECT_EQ(g.pointer[0].type, PointerEvent::Type::Up);
}

}  // namespace
}  // namespace kelp
