#include "engine/render/overlay.h"

#include "engine/render/camera.h"

namespace kelp {
namespace {
std::vector<DrawItem>& Pending() {
    static std::vector<DrawItem> items;
    return items;
}
}  // namespace

void Overlay::Add(DrawItem item) {
    auto& p = Pending();
    if (p.size() >= kMaxPending) p.erase(p.begin(), p.begin() + static_cast<long>(p.size() / 2));
    item.screenSpace = true;
    p.push_back(std::move(item));
}

void Overlay::Fill(Color color) {
    FillRect(0, 0, Camera::kScreenWidth, Camera::kScreenHeight, color);
}

void Overlay::FillRect(float x, float y, float w, float h, Color color) {
    if (color.a <= 0) return;
    DrawItem item;
    item.kind = DrawItem::Kind::Rect;
    item.position = {x, y};
    item.size = {w, h};
    item.color = color;
    Add(std::move(item));
}

void Overlay::DrawSprite(const SpriteRef& sprite, float x, float y, float w, float h, Color tint) {
    if (!sprite || sprite->width <= 0 || sprite->height <= 0) {
        FillRect(x, y, w, h, tint);  // a plain white texture tinted is just the tint
        return;
    }
    DrawItem item;
    item.kind = DrawItem::Kind::Sprite;
    item.sprite = sprite;
    item.color = tint;
    item.position = {x + w * sprite->pivotX, y + h * sprite->pivotY};
    item.scale = {w / static_cast<float>(sprite->width), h / static_cast<float>(sprite->height)};
    Add(std::move(item));
}

std::vector<DrawItem> Overlay::Take() {
    std::vector<DrawItem> out;
    out.swap(Pending());
    return out;
}

}  // namespace kelp
