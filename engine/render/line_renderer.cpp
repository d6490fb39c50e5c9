/*
 * Turns a component's list of points into a single Line item for the draw list, with its layer
 * name resolved to an index, and registers the component's fields under their names.
 */
#include "engine/render/line_renderer.h"

#include "engine/core/game_object.h"
#include "engine/render/sorting_layers.h"

namespace kelp {

void LineRenderer::Draw(DrawList& out) const {
    if (points.size() < 2 || color.a <= 0 || width <= 0) return;
    DrawItem item;
    item.kind = DrawItem::Kind::Line;
    item.sortingLayer = SortingLayers::Of(engine()).IndexOf(sortingLayer);
    item.order = sortingOrder;
    item.color = color;
    // Copied as it is: the object's scale spreads local points apart but does not thicken the
    // line.
    item.width = width;
    item.points.reserve(points.size());
    for (Vec2 p : points)
        item.points.push_back(useWorldSpace ? p : transform().TransformPoint(Vec3{p}).xy());
    out.Add(std::move(item));
}

void LineRenderer::Register(Registry& r) {
    r.Register<LineRenderer>("LineRenderer")
        .field("points", &LineRenderer::points)
        .field("useWorldSpace", &LineRenderer::useWorldSpace)
        .field("width", &LineRenderer::width)
        .field("color", &LineRenderer::color)
        .field("sortingLayer", &LineRenderer::sortingLayer)
        .field("sortingOrder", &LineRenderer::sortingOrder);
}

}  // namespace kelp
