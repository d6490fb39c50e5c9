#pragma once
// The game window: the logical 480 x 270 screen drawn into a target of that size and scaled
// to the window by whole numbers, letterboxed, resizable, fullscreen on F11 or Alt+Enter,
// presented in step with the display when vsync is available.
#include <memory>
#include <string>

#include "engine/render/render_system.h"
#include "engine/render/screen_math.h"
#include "engine/render/sdl_input.h"
#include "engine/render/sprite_atlas.h"

namespace kelp {

struct WindowOptions {
    std::string title = "Kelp";
    int scale = 0;  // window pixels per logical pixel at start; 0: what fits the display
    bool fullscreen = false;
    bool vsync = true;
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
    void ToggleFullscreen();
    bool fullscreen() const;
    bool vsync() const;
    bool minimized() const;
    /// The display's refresh rate in Hz (60 when unknown).
    int refreshRate() const;
    Letterbox letterbox() const;

  private:
    GameWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelp
