#pragma once
// Internal to engine/physics: conversions to Box2D and the tests on fixtures that triggers and
// queries share.
#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include "engine/core/math.h"

namespace kelp {

inline b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}
inline Vec2 FromB2(b2Vec2 v) {
    return {v.x, v.y};
}

inline bool AabbContains(const b2AABB& box, b2Vec2 p) {
    return p.x >= box.lowerBound.x && p.x <= box.upperBound.x && p.y >= box.lowerBound.y &&
           p.y <= box.upperBound.y;
}

/// Shapes with an inside (polygons and circles), as opposed to edges and chains.
inline bool Solid(const b2Fixture* f) {
    return f->GetType() == b2Shape::e_polygon || f->GetType() == b2Shape::e_circle;
}

/// Overlap of the true outlines. Box2D gives polygons and edges a collision skin of
/// b2_polygonRadius for the solver; for triggers and overlap queries that skin would report
/// shapes 0.01 apart as touching.
bool OutlinesOverlap(const b2Shape* a, int32 ia, const b2Transform& xa, const b2Shape* b, int32 ib,
                     const b2Transform& xb);

/// A point of a fixture's child, in world space: if a shape lies wholly inside a loop, this
/// point does too.
b2Vec2 SomePoint(const b2Fixture* f, int32 child);

}  // namespace kelp
