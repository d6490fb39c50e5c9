#pragma once
// Renders frames into memory with SDL's software renderer: no display needed. Screenshots,
// tests and benchmarks draw through this.
#include <memory>
#include <string>

#include "engine/render/canvas.h"
#include "engine/render/render_system.h"
#include "engine/render/sprite_atlas.h"

namespace kelp {

class OffscreenRenderer {
  public:
    /// A 480 x 270 picture; null with `error` when SDL cannot make one.
    static std::unique_ptr<OffscreenRenderer> Create(std::string& error);
    ~OffscreenRenderer();

    void Render(const FramePlan& plan, std::shared_ptr<const Atlas> atlas);
    /// Writes the picture as a PNG file.
    bool SavePng(const std::string& path, std::string& error) const;
    /// One pixel, (0, 0) at the top left.
    Rgba Pixel(int x, int y) const;
    Canvas& canvas() { return *canvas_; }
    /// The SDL renderer (as an opaque pointer) for code that draws with SDL directly.
    SDL_Renderer* sdlRenderer() const;

  private:
    OffscreenRenderer() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Canvas> canvas_;
};

}  // namespace kelp
