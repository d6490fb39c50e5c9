// The game window on a real (virtual) display: what the screen shows for each scaling and
// each way of drawing, read back from the display server's own pixels.
#include "engine/render/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "engine/render/sdl_input.h"
#include "tests/engine/render/xvfb_server.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";  // see kRenderers below
}
#endif

namespace kelp {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The leak check at exit sees what libraries under SDL keep for the whole process: libdbus
// (until dbus_shutdown, which SDL leaves to programs) and Mesa's software OpenGL, whose
// libraries are unloaded by then, so no suppression can name them. The accelerated path is
// left to the other builds.
constexpr std::array kRenderers{WindowRenderer::Auto};
#else
constexpr std::array kRenderers{WindowRenderer::Auto, WindowRenderer::Accelerated};
#endif

constexpr xvfb::Pixel kBlack{0, 0, 0};
constexpr xvfb::Pixel kWhite{255, 255, 255};
constexpr xvfb::Pixel kSea{51, 102, 153};

// A frame of the sea colour with a white square of 10 x 10 logical pixels in the top-left
// corner.
FramePlan SeaWithSquare() {
    FramePlan plan;
    plan.clearColor = {0.2f, 0.4f, 0.6f, 1};
    DrawItem square;
    square.kind = DrawItem::Kind::Rect;
    square.screenSpace = true;
    square.position = {0, 260};  // bottom-left corner, from the bottom of the screen
    square.size = {10, 10};
    square.color = {1, 1, 1, 1};
    plan.items.push_back(square);
    plan.screen.push_back(0);
    return plan;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        server_ = std::make_unique<xvfb::Server>(1280, 720, true);
        if (!server_->ok()) GTEST_SKIP() << server_->error();
        const char* old = std::getenv("DISPLAY");
        oldDisplay_ = old ? old : "";
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        ::unsetenv("SDL_VIDEODRIVER");
    }
    void TearDown() override {
        if (!oldDisplay_.empty())
            ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        server_.reset();
        log::SetConsole(true);
    }

    std::unique_ptr<GameWindow> Open(Scaling scaling, WindowRenderer renderer) {
        WindowOptions o;
        o.width = 1280;
        o.height = 720;
        o.vsync = false;
        o.scaling = scaling;
        o.renderer = renderer;
        // A server that was just started may not take its first client at once on a loaded
        // machine (SDL then falls back to a windowless driver): try again for a while.
        std::string error;
        std::unique_ptr<GameWindow> w;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            error.clear();
            w = GameWindow::Open(o, error);
            if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (!w && std::chrono::steady_clock::now() < until);
        EXPECT_TRUE(w) << error;
        SDL_ShowCursor(SDL_DISABLE);  // the server draws the pointer into its pixels
        return w;
    }

    // Presents the frame until the screen shows what `done` looks for (the server maps the
    // window in its own time), at most two seconds.
    xvfb::Screen ShowUntil(GameWindow& window, const FramePlan& plan,
                           const std::function<bool(const xvfb::Screen&)>& done) {
        InputCollector input;
        xvfb::Screen s;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
            window.Poll(input);
            window.Present(plan, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            s = server_->Read();
        } while ((s.pixels.empty() || !done(s)) && std::chrono::steady_clock::now() < until);
        return s;
    }

    std::unique_ptr<xvfb::Server> server_;
    std::string oldDisplay_;
};

// SDL keeps some state past its subsystems (its D-Bus connection) until SDL_Quit.
class SdlQuitAtExit : public ::testing::Environment {
  public:
    void TearDown() override { SDL_Quit(); }
};
const auto* const kSdlQuit = ::testing::AddGlobalTestEnvironment(new SdlQuitAtExit);

bool RowIs(const xvfb::Screen& s, int y, xvfb::Pixel p, int x0 = 0, int x1 = -1) {
    if (x1 < 0) x1 = s.w;
    for (int x = x0; x < x1; ++x)
        if (!(s.at(x, y) == p)) return false;
    return true;
}

TEST_F(WindowTest, TextInputRunsOnlyWhileAskedFor) {
    auto window = Open(Scaling::Fill, WindowRenderer::Software);
    ASSERT_TRUE(window);
    EXPECT_FALSE(SDL_IsTextInputActive()) << "off from the start";
    window->SetTextInput(true, {10, 20, 100, 16});
    EXPECT_TRUE(SDL_IsTextInputActive());
    window->SetTextInput(false, {});
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(WindowTest, FillAt1280x720HasNoBorderRowsAndSharpPixels) {
    for (WindowRenderer r : kRenderers) {
        auto window = Open(Scaling::Fill, r);
        ASSERT_TRUE(window);
        SCOPED_TRACE(window->software() ? "software" : "accelerated");
        const ScreenFit f = window->fit();
        EXPECT_EQ((std::array{f.box.x, f.box.y, f.box.w, f.box.h}), (std::array{0, 0, 1280, 720}));
        xvfb::Screen s = ShowUntil(*window, SeaWithSquare(), [](const xvfb::Screen& s) {
            return s.at(1279, 719) == kSea && s.at(0, 0) == kWhite;
        });
        ASSERT_EQ(s.w, 1280);
        int borderRows = 0;
        for (int y = 0; y < s.h; ++y) borderRows += RowIs(s, y, kBlack);
        EXPECT_EQ(borderRows, 0);
        for (int y : {0, 719}) EXPECT_FALSE(s.at(640, y) == kBlack) << "row " << y;
        for (int x : {0, 1279}) EXPECT_FALSE(s.at(x, 360) == kBlack) << "column " << x;
        // The square's 10 logical pixels are 26.7 window pixels: 26 white, then one mixed,
        // then the sea; its inside is not smeared.
        EXPECT_TRUE(RowIs(s, 0, kWhite, 0, 25));
        EXPECT_TRUE(RowIs(s, 12, kWhite, 0, 25));
        EXPECT_TRUE(s.at(12, 25) == kWhite);
        EXPECT_TRUE(RowIs(s, 12, kSea, 28, 80));
        EXPECT_TRUE(s.at(12, 28) == kSea);
        const xvfb::Pixel edge = s.at(26, 12);
        EXPECT_GT(edge.r, kSea.r) << "the edge mixes the two";
        EXPECT_LT(edge.r, 255);
        window.reset();
    }
}

TEST_F(WindowTest, PixelPerfectAt1280x720KeepsWholePixelsInsideBorders) {
    for (WindowRenderer r : kRenderers) {
        auto window = Open(Scaling::PixelPerfect, r);
        ASSERT_TRUE(window);
        SCOPED_TRACE(window->software() ? "software" : "accelerated");
        xvfb::Screen s = ShowUntil(*window, SeaWithSquare(), [](const xvfb::Screen& s) {
            return s.at(640, 360) == kSea && s.at(160, 90) == kWhite;
        });
        ASSERT_EQ(s.w, 1280);
        for (int y : {0, 89, 630, 719}) EXPECT_TRUE(RowIs(s, y, kBlack)) << "row " << y;
        for (int y : {90, 629}) {
            EXPECT_TRUE(RowIs(s, y, kBlack, 0, 160));
            EXPECT_TRUE(RowIs(s, y, kBlack, 1120, 1280));
        }
        // Scale 2: the square is exactly 20 window pixels, nothing mixed.
        EXPECT_TRUE(RowIs(s, 90, kWhite, 160, 180));
        EXPECT_TRUE(RowIs(s, 109, kWhite, 160, 180));
        EXPECT_TRUE(RowIs(s, 110, kSea, 160, 1120));
        EXPECT_TRUE(RowIs(s, 100, kSea, 180, 1120));
        window.reset();
    }
}

TEST_F(WindowTest, ChangingTheScalingRedrawsTheWholeWindow) {
    auto window = Open(Scaling::PixelPerfect, WindowRenderer::Auto);
    ASSERT_TRUE(window);
    const FramePlan plan = SeaWithSquare();
    ShowUntil(*window, plan, [](const xvfb::Screen& s) { return s.at(640, 360) == kSea; });
    window->SetScaling(Scaling::Fill);
    EXPECT_TRUE(window->needsRedraw());
    xvfb::Screen s = ShowUntil(*window, plan, [](const xvfb::Screen& s) {
        return s.at(0, 719) == kSea && s.at(1279, 0) == kSea;
    });
    for (int y = 0; y < s.h; y += 1) ASSERT_FALSE(RowIs(s, y, kBlack)) << "row " << y;
    EXPECT_FALSE(window->needsRedraw());
    EXPECT_EQ(window->scaling(), Scaling::Fill);
}

TEST_F(WindowTest, OnlyWhatChangedIsDrawnAgain) {
    auto window = Open(Scaling::Fill, WindowRenderer::Software);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->software());
    FramePlan plan = SeaWithSquare();
    ShowUntil(*window, plan, [](const xvfb::Screen& s) { return s.at(0, 0) == kWhite; });
    // The square moves right by 100 logical pixels: its old place is sea again, and the rest
    // of the picture is as it was.
    plan.items[0].position.x = 100;
    xvfb::Screen s = ShowUntil(*window, plan, [](const xvfb::Screen& s) {
        return s.at(0, 0) == kSea && s.at(270, 0) == kWhite;
    });
    EXPECT_TRUE(RowIs(s, 5, kSea, 0, 266));
    EXPECT_TRUE(RowIs(s, 5, kWhite, 268, 292));
    EXPECT_TRUE(RowIs(s, 5, kSea, 296, 1280));
    for (int y = 30; y < 720; y += 50) EXPECT_TRUE(RowIs(s, y, kSea)) << y;
}

TEST_F(WindowTest, FullscreenKeepsTheScalingAndLeavingItRestoresSizeAndPlace) {
    if (!server_->StartWindowManager())
        GTEST_SKIP() << "no window manager (Debian package openbox) to make a window fullscreen";
    WindowOptions o;
    o.width = 800;
    o.height = 450;
    o.vsync = false;
    std::string error;
    auto window = GameWindow::Open(o, error);
    ASSERT_TRUE(window) << error;
    SDL_ShowCursor(SDL_DISABLE);
    const FramePlan plan = SeaWithSquare();
    InputCollector input;
    // Events and frames until `done`, at most three seconds.
    auto pump = [&](const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done() && std::chrono::steady_clock::now() < until) {
            window->Poll(input);
            window->Present(plan, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return server_->Read().at(700, 300) == kSea; }));
    const GameWindow::Place before = window->place();
    EXPECT_EQ((std::array{before.w, before.h}), (std::array{800, 450}));

    window->ToggleFullscreen();
    ASSERT_TRUE(pump([&] { return window->place().w == 1280 && window->place().h == 720; }));
    EXPECT_TRUE(window->fullscreen());
    EXPECT_EQ(window->scaling(), Scaling::Fill);
    xvfb::Screen s;
    EXPECT_TRUE(pump([&] {
        s = server_->Read();
        return s.at(0, 719) == kSea && s.at(1279, 0) == kSea;
    })) << "the fullscreen picture fills the screen";

    window->ToggleFullscreen();
    ASSERT_TRUE(pump([&] {
        const GameWindow::Place p = window->place();
        return p.w == before.w && p.h == before.h && p.x == before.x && p.y == before.y;
    })) << "back at "
        << window->place().x << "," << window->place().y << " " << window->place().w << "x"
        << window->place().h;
    EXPECT_FALSE(window->fullscreen());
}

TEST_F(WindowTest, AWindowOpenedFullscreenLeavesItForItsOwnSizeCentred) {
    if (!server_->StartWindowManager())
        GTEST_SKIP() << "no window manager (Debian package openbox) to make a window fullscreen";
    WindowOptions o;
    o.width = 800;
    o.height = 450;
    o.vsync = false;
    o.fullscreen = true;
    o.scaling = Scaling::PixelPerfect;
    std::string error;
    auto window = GameWindow::Open(o, error);
    ASSERT_TRUE(window) << error;
    InputCollector input;
    auto pump = [&](const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done() && std::chrono::steady_clock::now() < until) {
            window->Poll(input);
            window->Present(SeaWithSquare(), nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return window->place().w == 1280; }));
    EXPECT_EQ(window->fit().box.scale, 2) << "fullscreen keeps the scaling it opened with";
    window->ToggleFullscreen();
    ASSERT_TRUE(pump([&] { return window->place().w == 800 && window->place().h == 450; }))
        << window->place().w << "x" << window->place().h;
    // Centred on the screen (the frame's title bar may push it down, never sideways).
    EXPECT_EQ(window->place().x, 240);
    EXPECT_GE(window->place().y, 135);
    EXPECT_EQ(window->scaling(), Scaling::PixelPerfect);
}

}  // namespace
}  // namespace kelp
