#pragma once
// The game window: the logical 480 x 270 screen drawn into a frame of that size and scaled to
// the window ("Fill" or "Pixel perfect", see screen_math.h), resizable, fullscreen on F11 or
// Alt+Enter, presented in step with the display when vsync is available.
//
// Where a GPU draws, the frame is a render target on SDL's accelerated renderer. Where none
// does (no GPU device, or only a software OpenGL such as Mesa's llvmpipe), GL would spend
// threads and CPU on what is a copy of pixels: SDL's software renderer draws the frame in
// memory, and only the part of the window picture that changed is scaled and sent.
#include <memory>
#include <string>

#include "engine/render/render_system.h"
#include "engine/render/screen_math.h"
#include "engine/render/sdl_input.h"
#include "engine/render/sprite_atlas.h"

namespace kelp {

/// How the frame reaches the window.
enum class WindowRenderer {
    Auto,         // accelerated where a real GPU draws, software elsewhere
    Software,     // SDL's software renderer and the window's own surface
    Accelerated,  // SDL's accelerated renderer, whatever draws behind it
};

struct WindowOptions {
    std::string title = "Kelp";
    int scale = 0;  // window pixels per logical pixel at start; 0: what fits the display
    bool fullscreen = false;
    bool vsync = true;
    // The window's size at start, in window units, instead of a scale (both or neither).
    int width = 0, height = 0;
    Scaling scaling = Scaling::Fill;
    WindowRenderer renderer = WindowRenderer::Auto;
};

/// A rectangle of whole logical pixels.
struct Vec4i {
    int x = 0, y = 0, w = 0, h = 0;
};

/// What happened to the window since the last poll, besides game input.
struct WindowEvents {
    bool quit = false;
    bool focusLost = false;
    bool focusGained = false;
    bool screenshot = false;  // F12
};

class GameWindow {
  public:
    /// Opens the window; null with `error` when there is no display or SDL fails.
    static std::unique_ptr<GameWindow> Open(const WindowOptions& options, std::string& error);
    ~GameWindow();

    /// Hands every pending event to `input` and reports window-level ones. F11 and Alt+Enter
    /// switch fullscreen here.
    WindowEvents Poll(InputCollector& input);
    /// Draws the frame and shows it (waits for the display's refresh with vsync).
    void Present(const FramePlan& plan, std::shared_ptr<const Atlas> atlas);
    /// Fullscreen on the window's display, keeping the scaling; back in a window, the window
    /// gets the size and place it had before.
    void ToggleFullscreen();
    /// Whether the window lost its picture (shown again, resized, rescaled) and wants a
    /// Present even without a new frame.
    bool needsRedraw() const;
    void SetScaling(Scaling scaling);
    Scaling scaling() const;
    /// Whether frames are drawn in software (see the top of this file).
    bool software() const;
    bool fullscreen() const;
    bool vsync() const;
    bool minimized() const;
    /// The display's refresh rate in Hz (60 when unknown).
    int refreshRate() const;
    /// The picture's place in the window's pixels now.
    ScreenFit fit() const;
    Letterbox letterbox() const { return fit().box; }
    /// The window's place and size on the desktop, in window units.
    struct Place {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Place place() const;

    /// Runs the system's text input (typed text, input methods, the on-screen keyboard) while a
    /// text field has the keyboard, and only then. `area` is the field in the logical screen
    /// (origin top left, x, y, w, h): where an input method shows its candidates.
    void SetTextInput(bool on, const Vec4i& area);

  private:
    GameWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelp
