#pragma once
// What one frame draws, gathered from every Drawable and then handed to a backend (SDL in the
// window, the software renderer for screenshots, nothing headless). World items are sorted by
// sorting layer and order; screen items (the UI) come after them in the order they were added.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/sprite.h"

namespace kelp {

enum class TextAlign { Left, Center, Right };

struct DrawItem {
    enum class Kind { Sprite, Rect, Line, Text } kind = Kind::Sprite;
    bool screenSpace = false;  // screen: logical pixels, origin bottom left; else world units
    int sortingLayer = 0;      // index in the sorting-layer list (world items only)
    int order = 0;
    Color color{};  // tint for sprites, fill or stroke colour otherwise

    // Sprite: drawn centred on its pivot at `position`, scaled (a negative x mirrors it),
    // rotated `rotation` degrees; `textureOffset` scrolls the picture inside its rectangle
    // (wrapping, 1 = a whole picture).
    SpriteRef sprite;
    Vec2 position{};
    Vec2 scale{1, 1};
    float rotation = 0;
    Vec2 textureOffset{};

    // Rect: `position` is the bottom-left corner, `size` the extent.
    Vec2 size{};
    bool filled = true;

    // Line: a polyline.
    std::vector<Vec2> points;
    float width = 1;

    // Text: `position` is the anchor point of the baseline box; `fontSize` in pixels.
    std::string text;
    FontRef font;
    float fontSize = 12;
    TextAlign align = TextAlign::Left;
    // Text being edited: a caret drawn after the first `caretAt` bytes (-1: none), and the
    // bytes [markFrom, markTo) underlined (an input method's composition; -1: none).
    int caretAt = -1;
    Color caretColor{1, 1, 1, 1};
    int markFrom = -1, markTo = -1;
};

class DrawList {
  public:
    void Add(DrawItem item) { items_.push_back(std::move(item)); }
    const std::vector<DrawItem>& items() const { return items_; }
    void Clear() { items_.clear(); }
    /// Exchanges the items with `other` (the renderer reuses its buffers this way).
    void Swap(std::vector<DrawItem>& other) { items_.swap(other); }

    /// The world box the frame shows, so that drawables can skip what lies outside it before
    /// making items (the renderer culls world items anyway). Without one, all is visible.
    void SetView(Vec2 min, Vec2 max) {
        viewMin_ = min;
        viewMax_ = max;
        hasView_ = true;
    }
    void ClearView() { hasView_ = false; }
    bool Visible(Vec2 min, Vec2 max) const {
        return !hasView_ || (max.x >= viewMin_.x && min.x <= viewMax_.x && max.y >= viewMin_.y &&
                             min.y <= viewMax_.y);
    }

  private:
    std::vector<DrawItem> items_;
    Vec2 viewMin_{}, viewMax_{};
    bool hasView_ = false;
};

/// A component that draws: the renderer asks every active and enabled one each rendered frame.
class Drawable {
  public:
    virtual ~Drawable() = default;
    virtual void Draw(DrawList& out) const = 0;
};

}  // namespace kelp
