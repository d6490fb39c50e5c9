/*
 * Turns a sprite component into at most one draw item per call. Draw resolves the sorting layer's
 * name to an index, drops an unrotated sprite whose rectangle is out of view, and otherwise hands
 * its settings to the draw list.
 */
#include "engine/render/sprite_renderer.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/sorting_layers.h"

namespace kelp {

void SpriteRenderer::Draw(DrawList& out) const {
    if (!sprite || color.a <= 0) return;
    // Looked up again only when the name has changed or the index is still negative.
    if (cachedLayer_ < 0 || cachedLayerName_ != sortingLayer) {
        cachedLayerName_ = sortingLayer;
        cachedLayer_ = SortingLayers::Of(engine()).IndexOf(sortingLayer);
    }
    const Transform& t = transform();
    Vec3 p = t.position();
    Vec3 s = t.lossyScale();
    float rotation = t.rotation();
    // The rectangle below is axis-aligned, so a rotated sprite skips this test and is queued.
    if (rotation == 0 && sprite->width > 0) {
        // Off screen: no item at all, which is most of a long level.
        float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 16;
        float w = static_cast<float>(sprite->width) / ppu * std::fabs(s.x);
        float h = static_cast<float>(sprite->height) / ppu * std::fabs(s.y);
        // Mirroring swaps the pivot's sides: 32 pixels at 16 per unit with pivotX 0.25 reach 0.5
        // left, or 1.5 when s.x is -1.
        float left = s.x >= 0 ? sprite->pivotX * w : (1 - sprite->pivotX) * w;
        float bottom = s.y >= 0 ? sprite->pivotY * h : (1 - sprite->pivotY) * h;
        Vec2 mn{p.x - left, p.y - bottom};
        if (!out.Visible(mn, {mn.x + w, mn.y + h})) return;
    }
    DrawItem item;
    item.kind = DrawItem::Kind::Sprite;
    item.sortingLayer = cachedLayer_;
    item.order = sortingOrder;
    item.color = color;
    item.sprite = sprite;
    item.position = {p.x, p.y};
    item.scale = {s.x, s.y};
    item.rotation = rotation;
    item.textureOffset = textureOffset;
    out.Add(std::move(item));
}

void SpriteRenderer::Register(Registry& r) {
    // The cached layer is not registered, as Draw derives it from sortingLayer.
    r.Register<SpriteRenderer>("SpriteRenderer")
        .field("sprite", &SpriteRenderer::sprite)
        .field("color", &SpriteRenderer::color)
        .field("sortingLayer", &SpriteRenderer::sortingLayer)
        .field("sortingOrder", &SpriteRenderer::sortingOrder)
        .field("textureOffset", &SpriteRenderer::textureOffset);
}

}  // namespace kelp
