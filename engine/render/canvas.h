#pragma once
// Draws a frame plan with an SDL renderer: the window's (through a logical-size target) or a
// software renderer on a memory surface (screenshots, tests, benchmarks). Only this module's
// .cpp files see SDL; callers hand over the renderer as an opaque pointer.
#include <cstddef>
#include <memory>

#include "engine/render/render_system.h"

struct SDL_Renderer;

namespace kelp {

class Atlas;

/// Text is drawn at this many pixels at least: smaller, the UI fonts' glyphs, hinted to whole
/// pixels, lose parts (DejaVu Sans Bold's ':' and ';' are one bar at 8, DejaVu Sans's 'i' and
/// 'j' at 7).
constexpr int kSmallestTextSize = 9;

class Canvas {
  public:
    /// Draws with `renderer` (not owned; it must outlive the canvas).
    explicit Canvas(SDL_Renderer* renderer);
    Canvas(const Canvas&) = delete;
    ~Canvas();

    /// The picture sprites are cut from (uploaded once per atlas).
    void SetAtlas(std::shared_ptr<const Atlas> atlas);

    /// Clears the current target to the plan's colour and draws the plan at logical pixel
    /// scale, origin at the top left of the target.
    void Draw(const FramePlan& plan);

    struct Stats {
        std::size_t copies = 0;  // texture copies (sprites, sprite pieces, texts)
        std::size_t shapes = 0;  // rects and lines
    };
    const Stats& stats() const { return stats_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Stats stats_;
};

}  // namespace kelp
