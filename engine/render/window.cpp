#include "engine/render/window.h"

#include <SDL.h>

#if defined(__linux__)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/canvas.h"
#include "engine/render/sharp_scale.h"

namespace kelp {

namespace {
constexpr int kLogicalW = static_cast<int>(View::kWidth);
constexpr int kLogicalH = static_cast<int>(View::kHeight);

// Whether this machine has a device a GPU driver could draw with. Without one, OpenGL is
// Mesa's software rasteriser, whose threads and copies cost more than drawing in software.
bool GpuDeviceFound() {
#if defined(__linux__)
    std::error_code ec;
    for (const char* node : {"/dev/nvidiactl", "/dev/dxg"})
        if (std::filesystem::exists(node, ec)) return true;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return false;
#else
    return true;
#endif
}

// Names of OpenGL drivers that draw on the CPU.
bool SoftwareName(const std::string& name) {
    for (const char* soft :
         {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR", "SDL software"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

// The OpenGL behind an SDL renderer, when it is one that draws on the CPU.
bool SoftwareGl(SDL_Renderer* renderer, std::string& name) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    const std::string api = info.name ? info.name : "";
    if (api == "software") {
        name = "SDL software";
        return true;
    }
    if (api.rfind("opengl", 0) != 0) return false;
#if defined(_WIN32)
    using GetString = const unsigned char*(__stdcall*)(unsigned int);
#else
    using GetString = const unsigned char* (*)(unsigned int);
#endif
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!text) return false;
    name = reinterpret_cast<const char*>(text);
    return SoftwareName(name);
}

#if defined(__linux__)
// What OpenGL the display offers, asked by a child process, so that a software one (whose
// threads and memory stay in a process once loaded) never enters this one. Empty when the
// child cannot tell. Only before this process starts SDL's video: the child would share its
// connection to the display otherwise.
std::string ProbeGlInChild() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return {};
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string name;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            SDL_Window* w =
                SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
            SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED) : nullptr;
            if (r && !SoftwareGl(r, name) && name.empty()) name = "hardware";
        }
        ssize_t written = ::write(fds[1], name.data(), name.size());
        (void)written;
        ::_exit(0);  // nothing of this process's state is to be cleaned up from here
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    std::string name;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);  // a display that does not answer: decide without it
            name.clear();
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        name.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return name;
}

#endif

bool SoftwareAsked() {
    const char* v = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
    return v && *v && std::string(v) != "0" && std::string(v) != "false";
}

}  // namespace

struct GameWindow::Impl {
    SDL_Window* window = nullptr;
    Scaling scaling = Scaling::Fill;
    bool vsync = false;
    bool ownsVideo = false;
    bool ownsPads = false;
    bool padsTried = false;
    bool presented = false;
    bool textInput = false;
    std::unique_ptr<Canvas> canvas;
    GameWindow::Place windowed;  // where the window was before fullscreen
    bool windowedMaximized = false;

    // Accelerated: the frame is a render target, enlarged by a whole number into a second one
    // for a smooth reduction when the picture's scale is not whole.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* target = nullptr;
    SDL_Texture* enlarged = nullptr;
    int enlargedScale = 0;

    // Software: the frame in memory, the picture in the window's surface.
    SDL_Surface* frame = nullptr;
    SDL_Renderer* frameRenderer = nullptr;
    std::vector<std::uint32_t> shown;  // the frame the window shows, to find what changed
    SharpScaler scaler;
    SDL_Surface* staging = nullptr;  // the picture, for a window surface not of 32-bit pixels
    SDL_Surface* surface = nullptr;  // the window surface the picture was last made for
    int surfaceW = 0, surfaceH = 0;
    Scaling surfaceScaling = Scaling::Fill;
    bool redrawAll = true;
    bool warnedSurface = false;

    ~Impl() {
        canvas.reset();  // its textures go before their renderer
        if (enlarged) SDL_DestroyTexture(enlarged);
        if (target) SDL_DestroyTexture(target);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (frameRenderer) SDL_DestroyRenderer(frameRenderer);
        if (frame) SDL_FreeSurface(frame);
        if (staging) SDL_FreeSurface(staging);
        if (window) SDL_DestroyWindow(window);
        if (ownsPads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool software() const { return frameRenderer != nullptr; }

    void OutputSize(int& w, int& h) const {
        w = h = 0;
        if (renderer)
            SDL_GetRendererOutputSize(renderer, &w, &h);
        else
            SDL_GetWindowSizeInPixels(window, &w, &h);
    }
    ScreenFit Fit() const {
        int w = 0, h = 0;
        OutputSize(w, h);
        return FitScreen(w, h, scaling, kLogicalW, kLogicalH);
    }
    float PixelRatio() const {
        int ww = 0, wh = 0, ow = 0, oh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        OutputSize(ow, oh);
        return ww > 0 ? static_cast<float>(ow) / static_cast<float>(ww) : 1.0f;
    }

    bool OpenSoftware(std::string& error) {
        frame =
            SDL_CreateRGBSurfaceWithFormat(0, kLogicalW, kLogicalH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (frame) frameRenderer = SDL_CreateSoftwareRenderer(frame);
        if (!frameRenderer) {
            error = std::string("cannot make the software renderer: ") + SDL_GetError();
            return false;
        }
        shown.assign(static_cast<std::size_t>(kLogicalW) * kLogicalH, 0);
        canvas = std::make_unique<Canvas>(frameRenderer);
        return true;
    }

    bool OpenAccelerated(Uint32 flags, std::string& error) {
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kLogicalW, kLogicalH);
        if (!target) {
            error = std::string("cannot make the screen texture: ") + SDL_GetError();
            return false;
        }
        SDL_SetTextureScaleMode(target, SDL_ScaleModeNearest);
        vsync = (flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        canvas = std::make_unique<Canvas>(renderer);
        return true;
    }

    void PresentAccelerated() {
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const ScreenFit f = Fit();
        const SDL_Rect dst{f.box.x, f.box.y, f.box.w, f.box.h};
        SDL_Texture* picture = target;
        if (f.smooth) {
            if (enlargedScale != f.prescale) {
                if (enlarged) SDL_DestroyTexture(enlarged);
                enlarged =
                    SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      kLogicalW * f.prescale, kLogicalH * f.prescale);
                enlargedScale = enlarged ? f.prescale : 0;
                if (enlarged) SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear);
            }
            if (enlarged && SDL_SetRenderTarget(renderer, enlarged) == 0) {
                SDL_RenderCopy(renderer, target, nullptr, nullptr);
                SDL_SetRenderTarget(renderer, nullptr);
                picture = enlarged;
            }
        }
        SDL_RenderCopy(renderer, picture, nullptr, &dst);
        SDL_RenderPresent(renderer);
    }

    // The frame's rows and columns that differ from what the window shows (empty: none).
    PixelRect Changed() const {
        const auto* now = static_cast<const std::uint32_t*>(frame->pixels);
        const int pitch = frame->pitch / 4;
        const std::size_t rowBytes = static_cast<std::size_t>(kLogicalW) * 4;
        int top = -1, bottom = -1, left = kLogicalW, right = 0;
        for (int y = 0; y < kLogicalH; ++y) {
            const std::uint32_t* a = now + static_cast<std::ptrdiff_t>(y) * pitch;
            const std::uint32_t* b = shown.data() + static_cast<std::ptrdiff_t>(y) * kLogicalW;
            if (std::memcmp(a, b, rowBytes) == 0) continue;
            if (top < 0) top = y;
            bottom = y;
            int l = 0, r = kLogicalW;
            while (l < left && a[l] == b[l]) ++l;
            while (r > right && a[r - 1] == b[r - 1]) --r;
            left = std::min(left, l);
            right = std::max(right, r);
        }
        if (top < 0) return {};
        return {left, top, right - left, bottom - top + 1};
    }

    void PresentSoftware() {
        SDL_RenderPresent(frameRenderer);  // the software renderer draws its queue here
        SDL_Surface* out = SDL_GetWindowSurface(window);
        if (!out) {
            if (!warnedSurface)
                log::Warn("Window: no surface to draw on ({}); the window stays as it is",
                          SDL_GetError());
            warnedSurface = true;
            return;
        }
        const ScreenFit f = FitScreen(out->w, out->h, scaling, kLogicalW, kLogicalH);
        // The frame's pixels go straight into a surface of the same layout (the alpha byte of
        // an XRGB surface is not shown); any other is converted through a staging picture.
        const bool direct = out->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                            out->format->format == SDL_PIXELFORMAT_RGB888;
        if (out != surface || out->w != surfaceW || out->h != surfaceH ||
            scaling != surfaceScaling) {
            surface = out;
            surfaceW = out->w;
            surfaceH = out->h;
            surfaceScaling = scaling;
            if (staging) SDL_FreeSurface(staging);
            staging = nullptr;
            if (!direct && f.box.w > 0 && f.box.h > 0)
                staging = SDL_CreateRGBSurfaceWithFormat(0, f.box.w, f.box.h, 32,
                                                         SDL_PIXELFORMAT_ARGB8888);
            scaler.Configure(kLogicalW, kLogicalH, f.box.w, f.box.h);
            redrawAll = true;
        }
        PixelRect changed = redrawAll ? PixelRect{0, 0, kLogicalW, kLogicalH} : Changed();
        if (changed.empty()) return;  // the window already shows this frame

        SDL_Rect picture{f.box.x, f.box.y, f.box.w, f.box.h};
        SDL_Rect area = picture;
        if (redrawAll) SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
        if (SDL_MUSTLOCK(out)) SDL_LockSurface(out);
        if (!scaler.configured()) {
            // A window smaller than the logical screen: nearest pixels, all of it.
            if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
            SDL_BlitScaled(frame, nullptr, out, &picture);
        } else {
            const PixelRect part =
                redrawAll ? PixelRect{0, 0, f.box.w, f.box.h} : scaler.OutputOf(changed);
            area = {f.box.x + part.x, f.box.y + part.y, part.w, part.h};
            const auto* src = static_cast<const std::uint32_t*>(frame->pixels);
            SDL_Surface* into = direct ? out : staging;
            if (into) {
                auto* base = static_cast<std::uint8_t*>(into->pixels);
                if (direct)
                    base += static_cast<std::ptrdiff_t>(f.box.y) * into->pitch + f.box.x * 4;
                scaler.Scale(src, frame->pitch / 4, reinterpret_cast<std::uint32_t*>(base),
                             into->pitch / 4, part);
            }
            if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
            if (!direct && staging) {
                SDL_Rect from{part.x, part.y, part.w, part.h};
                SDL_Rect to = area;
                SDL_BlitSurface(staging, &from, out, &to);
            }
        }
        // Remember what the window shows now.
        const auto* now = static_cast<const std::uint8_t*>(frame->pixels);
        for (int y = changed.y; y < changed.y + changed.h; ++y)
            std::memcpy(shown.data() + static_cast<std::ptrdiff_t>(y) * kLogicalW + changed.x,
                        now + static_cast<std::ptrdiff_t>(y) * frame->pitch + changed.x * 4,
                        static_cast<std::size_t>(changed.w) * 4);
        if (redrawAll)
            SDL_UpdateWindowSurface(window);
        else
            SDL_UpdateWindowSurfaceRects(window, &area, 1);
        redrawAll = false;
    }
};

std::unique_ptr<GameWindow> GameWindow::Open(const WindowOptions& options, std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    std::string probedGl;
#if defined(__linux__)
    if (options.renderer == WindowRenderer::Auto && !SoftwareAsked() && GpuDeviceFound()) {
        const char* d = SDL_getenv("SDL_VIDEODRIVER");
        const std::string named = d ? d : "";
        if (named != "offscreen" && named != "dummy") probedGl = ProbeGlInChild();
    }
#endif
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
    m.scaling = options.scaling;

    int w = options.width, h = options.height, scale = options.scale;
    if (w <= 0 || h <= 0) {
        if (scale <= 0) {
            SDL_Rect usable{0, 0, kLogicalW * 2, kLogicalH * 2};
            if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1280, 720};
            // The largest whole scale that leaves some room around the window.
            scale =
                std::max(1, std::min(usable.w * 9 / 10 / kLogicalW, usable.h * 9 / 10 / kLogicalH));
        }
        w = kLogicalW * scale;
        h = kLogicalH * scale;
    }
    w = std::max(w, kLogicalW);
    h = std::max(h, kLogicalH);

    // Software where no GPU draws; the windowless drivers have none either.
    bool software = options.renderer == WindowRenderer::Software;
    std::string why = "asked for";
    if (options.renderer == WindowRenderer::Auto) {
        if (windowless) {
            software = true;
            why = "no GPU behind the " + driver + " driver";
        } else if (SoftwareAsked()) {
            software = true;
            why = "LIBGL_ALWAYS_SOFTWARE";
        } else if (!GpuDeviceFound()) {
            software = true;
            why = "no GPU device";
        } else if (SoftwareName(probedGl)) {
            software = true;
            why = "the GPU driver draws in software (" + probedGl + ")";
        }
    }

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!m.window) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(m.window, kLogicalW, kLogicalH);
    // SDL starts text input with the video; it runs only while a text field has the keyboard
    // (an input method's window, an on-screen keyboard).
    SDL_StopTextInput();
    {
        // Where the window goes when fullscreen ends (centred, as it would have opened).
        SDL_Rect bounds{0, 0, w, h};
        SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(m.window)), &bounds);
        m.windowed = {bounds.x + (bounds.w - w) / 2, bounds.y + (bounds.h - h) / 2, w, h};
        if (!options.fullscreen) SDL_GetWindowPosition(m.window, &m.windowed.x, &m.windowed.y);
    }

    std::string glName;
    if (!software) {
        Uint32 rflags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
        if (options.vsync) rflags |= SDL_RENDERER_PRESENTVSYNC;
        m.renderer = SDL_CreateRenderer(m.window, -1, rflags);
        if (!m.renderer) {
            software = true;
            why = std::string("no accelerated renderer: ") + SDL_GetError();
        } else if (options.renderer == WindowRenderer::Auto && SoftwareGl(m.renderer, glName)) {
            SDL_DestroyRenderer(m.renderer);
            m.renderer = nullptr;
            software = true;
            why = "the GPU driver draws in software (" + glName + ")";
        }
    }
    if (software) {
        // The window's own pixels (shared memory on X11), not SDL's stand-in for them: a
        // texture on an accelerated renderer, which is the software OpenGL this avoids.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!m.OpenSoftware(error)) return nullptr;
        if (!SDL_GetWindowSurface(m.window)) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return nullptr;
        }
        log::Info("Window: {}x{}, {}, drawn in software ({})", w, h, ScalingName(m.scaling), why);
        return gw;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(m.renderer, &info);
    if (!m.OpenAccelerated(info.flags, error)) return nullptr;
    log::Info("Window: {}x{}, {}, renderer {}{}{}", w, h, ScalingName(m.scaling),
              info.name ? info.name : "?", glName.empty() ? "" : " on " + glName,
              m.vsync ? ", vsync" : "");
    return gw;
}

GameWindow::~GameWindow() = default;

void GameWindow::SetTextInput(bool on, const Vec4i& area) {
    Impl& m = *impl_;
    if (on) {
        // The candidates go beside the field, in the window's units.
        Letterbox box = m.Fit().box;
        float ratio = m.PixelRatio();
        float k = box.scale / (ratio > 0 ? ratio : 1);
        SDL_Rect r{static_cast<int>((static_cast<float>(box.x) / (ratio > 0 ? ratio : 1)) +
                                    static_cast<float>(area.x) * k),
                   static_cast<int>((static_cast<float>(box.y) / (ratio > 0 ? ratio : 1)) +
                                    static_cast<float>(area.y) * k),
                   static_cast<int>(static_cast<float>(area.w) * k),
                   static_cast<int>(static_cast<float>(area.h) * k)};
        SDL_SetTextInputRect(&r);
    }
    if (on == m.textInput) return;
    m.textInput = on;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

WindowEvents GameWindow::Poll(InputCollector& input) {
    WindowEvents out;
    // Game controllers are welcome but optional: without the subsystem the keys still work.
    // Looking for them takes a while, so it waits until the first frame is on screen; pads
    // already plugged in then arrive as "added" events like any plugged in later.
    if (!impl_->padsTried && impl_->presented) {
        impl_->padsTried = true;
        impl_->ownsPads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    Letterbox box = impl_->Fit().box;
    float ratio = impl_->PixelRatio();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                out.quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    out.focusLost = true;
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    out.focusGained = true;
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    box = impl_->Fit().box;
                    ratio = impl_->PixelRatio();
                    impl_->redrawAll = true;
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    impl_->redrawAll = true;  // what the window showed is gone
                }
                break;
            case SDL_KEYDOWN:
                if (!e.key.repeat) {
                    SDL_Scancode sc = e.key.keysym.scancode;
                    bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
                    bool altEnter =
                        alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER);
                    if (sc == SDL_SCANCODE_F11 || altEnter) {
                        ToggleFullscreen();
                        box = impl_->Fit().box;
                        ratio = impl_->PixelRatio();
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
    if (m.software()) {
        m.canvas->Draw(plan);
        m.PresentSoftware();
    } else {
        SDL_SetRenderTarget(m.renderer, m.target);
        m.canvas->Draw(plan);
        m.PresentAccelerated();
        m.redrawAll = false;
    }
    m.presented = true;
}

void GameWindow::ToggleFullscreen() {
    Impl& m = *impl_;
    const bool on = !fullscreen();
    if (on) {
        m.windowed = place();
        // A maximised window is the window manager's to give back.
        m.windowedMaximized = (SDL_GetWindowFlags(m.window) & SDL_WINDOW_MAXIMIZED) != 0;
    }
    if (SDL_SetWindowFullscreen(m.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log::Warn("Window: cannot switch fullscreen: {}", SDL_GetError());
        return;
    }
    if (!on && !m.windowedMaximized && m.windowed.w > 0 && m.windowed.h > 0) {
        // Window managers differ in what they give back after fullscreen: ask for it all.
        SDL_SetWindowSize(m.window, m.windowed.w, m.windowed.h);
        SDL_SetWindowPosition(m.window, m.windowed.x, m.windowed.y);
    }
    m.redrawAll = true;
}

bool GameWindow::needsRedraw() const {
    return impl_->redrawAll;
}

void GameWindow::SetScaling(Scaling scaling) {
    if (impl_->scaling == scaling) return;
    impl_->scaling = scaling;
    impl_->redrawAll = true;
}

Scaling GameWindow::scaling() const {
    return impl_->scaling;
}

bool GameWindow::software() const {
    return impl_->software();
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

ScreenFit GameWindow::fit() const {
    return impl_->Fit();
}

GameWindow::Place GameWindow::place() const {
    Place p;
    SDL_GetWindowPosition(impl_->window, &p.x, &p.y);
    SDL_GetWindowSize(impl_->window, &p.w, &p.h);
    return p;
}

}  // namespace kelp
