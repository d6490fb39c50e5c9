#pragma once
// A polyline in world space: points relative to the object (or world points), a width in
// world units and a colour.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/draw_list.h"

namespace kelp {

class LineRenderer : public Component, public Drawable {
  public:
    std::vector<Vec2> points;
    /// Points are world positions; otherwise they move, turn and scale with the object.
    bool useWorldSpace = true;
    float width = 0.1f;
    Color color{};
    std::string sortingLayer = "Default";
    int sortingOrder = 0;

    void SetPosition(int index, Vec2 p) {
        if (index >= 0 && index < static_cast<int>(points.size()))
            points[static_cast<std::size_t>(index)] = p;
    }
    void Draw(DrawList& out) const override;
    static void Register(Registry& r);
};

}  // namespace kelp
