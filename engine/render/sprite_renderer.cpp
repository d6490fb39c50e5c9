#include "engine/render/sprite_renderer.h"

#include "engine/core/game_object.h"
#include "engine/render/sorting_layers.h"

namespace kelp {

void SpriteRenderer::Draw(DrawList& out) const {
    if (!sprite || color.a <= 0) return;
    if (cachedLayer_ < 0 || cachedLayerName_ != sortingLayer) {
        cachedLayerName_ = sortingLayer;
        cachedLayer_ = SortingLayers::Global().IndexOf(sortingLayer);
    }
    const Transform& t = transform();
    Vec3 p = t.position();
    Vec3 s = t.lossyScale();
    DrawItem item;
    item.kind = DrawItem::Kind::Sprite;
    item.sortingLayer = cachedLayer_;
    item.order = sortingOrder;
    item.color = color;
    item.sprite = sprite;
    item.position = {p.x, p.y};
    item.scale = {s.x, s.y};
    item.rotation = t.rotation();
    item.textureOffset = textureOffset;
    out.Add(std::move(item));
}

void SpriteRenderer::Register(Registry& r) {
    r.Register<SpriteRenderer>("SpriteRenderer")
        .field("sprite", &SpriteRenderer::sprite)
        .field("color", &SpriteRenderer::color)
        .field("sortingLayer", &SpriteRenderer::sortingLayer)
        .field("sortingOrder", &SpriteRenderer::sortingOrder)
        .field("textureOffset", &SpriteRenderer::textureOffset);
}

}  // namespace kelp
