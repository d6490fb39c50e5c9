#include "engine/render/window.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/render/canvas.h"

namespace kelp {

namespace {
constexpr int kLogicalW = static_cast<int>(View::kWidth);
constexpr int kLogicalH = static_cast<int>(View::kHeight);
}  // namespace

struct GameWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* target = nullptr;
    std::unique_ptr<Canvas> canvas;
    bool vsync = false;
    bool ownsVideo = false;
    bool ownsPads = false;
    bool padsTried = false;
    bool presented = false;

    ~Impl() {
        canvas.reset();
        if (target) SDL_DestroyTexture(target);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (ownsPads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    Letterbox Box() const {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        return FitLogical(w, h, kLogicalW, kLogicalH);
    }
    float PixelRatio() const {
        int ww = 0, wh = 0, ow = 0, oh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GetRendererOutputSize(renderer, &ow, &oh);
        return ww > 0 ? static_cast<float>(ow) / static_cast<float>(ww) : 1.0f;
    }
};

std::unique_ptr<GameWindow> GameWindow::Open(const WindowOptions& options, std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    // Without a display SDL falls back to drivers that draw nowhere: a window nobody sees is
    // no display, unless such a driver was asked for by name (SDL_VIDEODRIVER).
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const bool windowless = driver == "offscreen" || driver == "dummy";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (windowless && !(asked && *asked)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no display (SDL found only its \"" + driver + "\" video driver)";
        return nullptr;
    }
    std::unique_ptr<GameWindow> gw(new GameWindow());
    gw->impl_ = std::make_unique<Impl>();
    Impl& m = *gw->impl_;
    m.ownsVideo = true;

    int scale = options.scale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, kLogicalW * 2, kLogicalH * 2};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1280, 720};
        // The largest whole scale that leaves some room around the window.
        scale = std::max(1, std::min(usable.w * 9 / 10 / kLogicalW, usable.h * 9 / 10 / kLogicalH));
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m.window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         kLogicalW * scale, kLogicalH * scale, flags);
    if (!m.window) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(m.window, kLogicalW, kLogicalH);
    // Windowless drivers have no GPU: asking for one first only costs time.
    Uint32 rflags = (windowless ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED) |
                    SDL_RENDERER_TARGETTEXTURE;
    if (options.vsync) rflags |= SDL_RENDERER_PRESENTVSYNC;
    m.renderer = SDL_CreateRenderer(m.window, -1, rflags);
    if (!m.renderer) {
        log::Warn("Window: no accelerated renderer ({}); drawing in software", SDL_GetError());
        m.renderer =
            SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!m.renderer) {
        error = std::string("cannot make a renderer: ") + SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(m.renderer, &info);
    m.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    m.target = SDL_CreateTexture(m.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kLogicalW, kLogicalH);
    if (!m.target) {
        error = std::string("cannot make the screen texture: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetTextureScaleMode(m.target, SDL_ScaleModeNearest);
    m.canvas = std::make_unique<Canvas>(m.renderer);
    log::Info("Window: {}x{} (scale {}), renderer {}{}", kLogicalW * scale, kLogicalH * scale,
              scale, info.name ? info.name : "?", m.vsync ? ", vsync" : "");
    return gw;
}

GameWindow::~GameWindow() = default;

WindowEvents GameWindow::Poll(InputCollector& input) {
    WindowEvents out;
    // Game controllers are welcome but optional: without the subsystem the keys still work.
    // Looking for them takes a while, so it waits until the first frame is on screen; pads
    // already plugged in then arrive as "added" events like any plugged in later.
    if (!impl_->padsTried && impl_->presented) {
        impl_->padsTried = true;
        impl_->ownsPads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    Letterbox box = impl_->Box();
    float ratio = impl_->PixelRatio();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                out.quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    out.focusLost = true;
                else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                    out.focusGained = true;
                else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    box = impl_->Box();
                break;
            case SDL_KEYDOWN:
                if (!e.key.repeat) {
                    SDL_Scancode sc = e.key.keysym.scancode;
                    bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
                    bool altEnter =
                        alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER);
                    if (sc == SDL_SCANCODE_F11 || altEnter) {
                        ToggleFullscreen();
                        box = impl_->Box();
                    }
                    if (altEnter) continue;  // not the game's Enter (its release is ignored too)
                    if (sc == SDL_SCANCODE_F12) out.screenshot = true;
                }
                break;
            default:
                break;
        }
        input.Handle(e, box, ratio);
    }
    return out;
}

void GameWindow::Present(const FramePlan& plan, std::shared_ptr<const Atlas> atlas) {
    Impl& m = *impl_;
    m.canvas->SetAtlas(std::move(atlas));
    SDL_SetRenderTarget(m.renderer, m.target);
    m.canvas->Draw(plan);
    SDL_SetRenderTarget(m.renderer, nullptr);
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    Letterbox b = m.Box();
    SDL_Rect dst{b.x, b.y, b.w, b.h};
    SDL_RenderCopy(m.renderer, m.target, nullptr, &dst);
    SDL_RenderPresent(m.renderer);
    m.presented = true;
}

void GameWindow::ToggleFullscreen() {
    bool on = !fullscreen();
    if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        log::Warn("Window: cannot switch fullscreen: {}", SDL_GetError());
}

bool GameWindow::fullscreen() const {
    return (SDL_GetWindowFlags(impl_->window) &
            (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

bool GameWindow::vsync() const {
    return impl_->vsync;
}

bool GameWindow::minimized() const {
    return (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

int GameWindow::refreshRate() const {
    SDL_DisplayMode mode{};
    int d = SDL_GetWindowDisplayIndex(impl_->window);
    if (d >= 0 && SDL_GetCurrentDisplayMode(d, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

Letterbox GameWindow::letterbox() const {
    return impl_->Box();
}

}  // namespace kelp
