/*
 * Collects screen-space draw items in a list kept in the engine's slots until Take hands them
 * over. Rectangles, sprites and text are turned into items that all go through Add, which appends,
 * so Take returns them in the order they were drawn.
 */
#include "engine/render/overlay.h"

#include "engine/core/engine.h"
#include "engine/render/camera.h"

namespace kelp {
namespace {
struct PendingItems {
    std::vector<DrawItem> items;
};
std::vector<DrawItem>& Pending(Engine& engine) {
    return engine.slots().Get<PendingItems>().items;
}
}  // namespace

void Overlay::Add(Engine& engine, DrawItem item) {
    auto& p = Pending(engine);
    // Keeps the list bounded when nothing takes the items: at the limit the older half is dropped
    // and the newer half stays.
    if (p.size() >= kMaxPending) p.erase(p.begin(), p.begin() + static_cast<long>(p.size() / 2));
    item.screenSpace = true;
    p.push_back(std::move(item));
}

void Overlay::Fill(Engine& engine, Color color) {
    FillRect(engine, 0, 0, Camera::kScreenWidth, Camera::kScreenHeight, color);
}

void Overlay::FillRect(Engine& engine, float x, float y, float w, float h, Color color) {
    if (color.a <= 0) return;
    DrawItem item;
    item.kind = DrawItem::Kind::Rect;
    item.position = {x, y};
    item.size = {w, h};
    item.color = color;
    Add(engine, std::move(item));
}

void Overlay::DrawSprite(Engine& engine, const SpriteRef& sprite, float x, float y, float w,
                         float h, Color tint) {
    if (!sprite || sprite->width <= 0 || sprite->height <= 0) {
        FillRect(engine, x, y, w, h, tint);  // a plain white texture tinted is just the tint
        return;
    }
    DrawItem item;
    item.kind = DrawItem::Kind::Sprite;
    item.sprite = sprite;
    item.color = tint;
    // The position is where the pivot lands, not the corner: a sprite 32 wide with pivotX 0.5,
    // drawn at x 10 with w 64, gets position 42 and scale 2.
    item.position = {x + w * sprite->pivotX, y + h * sprite->pivotY};
    item.scale = {w / static_cast<float>(sprite->width), h / static_cast<float>(sprite->height)};
    Add(engine, std::move(item));
}

void Overlay::DrawText(Engine& engine, const std::string& text, float x, float y, float fontSize,
                       Color color, TextAlign align, const FontRef& font) {
    if (text.empty() || color.a <= 0) return;
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    item.text = text;
    item.font = font;
    item.fontSize = fontSize;
    item.align = align;
    item.position = {x, y};
    item.color = color;
    Add(engine, std::move(item));
}

std::vector<DrawItem> Overlay::Take(Engine& engine) {
    std::vector<DrawItem> out;
    // Swapping with an empty list also clears the pending one, so an item is handed out only once.
    out.swap(Pending(engine));
    return out;
}

}  // namespace kelp
