#pragma once
// Internal to engine/physics: how a collider describes its fixtures to the world. Geometry is
// in the body's space (the object's, with its scale already applied).
#include <vector>

#include "engine/core/math.h"

namespace kelp {

class ShapeSink {
  public:
    virtual ~ShapeSink() = default;
    virtual void Box(Vec2 center, Vec2 size) = 0;
    virtual void Circle(Vec2 center, float radius) = 0;
    /// A simple polygon, either winding.
    virtual void Polygon(const std::vector<Vec2>& points) = 0;
    /// An open polyline.
    virtual void Edges(const std::vector<Vec2>& points) = 0;
    /// A closed outline, either winding, solid inside.
    virtual void Loop(const std::vector<Vec2>& points) = 0;
};

}  // namespace kelp
