#pragma once
// The immediate-mode screen overlay of one engine: what is drawn over everything else this
// frame only (fades, flashes). Calls made during a frame are shown when that frame is rendered.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/sprite.h"

namespace kelp {

class Engine;

class Overlay {
  public:
    /// The whole screen in one colour; its alpha says how much shows through.
    static void Fill(Engine& engine, Color color);
    /// A box in logical screen pixels, (x, y) its bottom-left corner.
    static void FillRect(Engine& engine, float x, float y, float w, float h, Color color);
    /// A sprite stretched over a box in logical screen pixels, tinted.
    static void DrawSprite(Engine& engine, const SpriteRef& sprite, float x, float y, float w,
                           float h, Color tint);
    /// One line of text in the UI font (or `font`), its baseline box's anchor at (x, y).
    static void DrawText(Engine& engine, const std::string& text, float x, float y, float fontSize,
                         Color color, TextAlign align = TextAlign::Center,
                         const FontRef& font = {});

    /// Hands over what was drawn since the last call (the render system, once a frame).
    static std::vector<DrawItem> Take(Engine& engine);
    /// Without a renderer nobody takes the items; past this many the oldest go.
    static constexpr std::size_t kMaxPending = 1024;

  private:
    static void Add(Engine& engine, DrawItem item);
};

}  // namespace kelp
