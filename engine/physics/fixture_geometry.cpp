/*
 * Supplies two exact tests for physics code: whether two shape outlines meet, and where one point
 * of a fixture lies in the world.
 */
#include "engine/physics/fixture_geometry.h"

namespace kelp {

bool OutlinesOverlap(const b2Shape* a, int32 ia, const b2Transform& xa, const b2Shape* b, int32 ib,
                     const b2Transform& xb) {
    b2DistanceInput in;
    in.proxyA.Set(a, ia);
    in.proxyB.Set(b, ib);
    // Only the proxy's copy of the radius changes, not the shape. A circle keeps its radius, which
    // is its real size. A box face 0.005 away from a circle therefore stays apart, while the 0.01
    // skin would have joined them.
    if (a->GetType() != b2Shape::e_circle) in.proxyA.m_radius = 0;
    if (b->GetType() != b2Shape::e_circle) in.proxyB.m_radius = 0;
    in.transformA = xa;
    in.transformB = xb;
    in.useRadii = true;
    b2SimplexCache cache;
    // An empty cache makes b2Distance start afresh instead of reading uninitialised indices.
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    return out.distance < 10.0f * b2_epsilon;
}

b2Vec2 SomePoint(const b2Fixture* f, int32 child) {
    const b2Transform& xf = f->GetBody()->GetTransform();
    const b2Shape* s = f->GetShape();
    switch (s->GetType()) {
        case b2Shape::e_circle:
            return b2Mul(xf, static_cast<const b2CircleShape*>(s)->m_p);
        case b2Shape::e_polygon:
            return b2Mul(xf, static_cast<const b2PolygonShape*>(s)->m_vertices[0]);
        case b2Shape::e_edge:
            return b2Mul(xf, static_cast<const b2EdgeShape*>(s)->m_vertex1);
        case b2Shape::e_chain: {
            b2EdgeShape e;
            // A chain has one child per segment, so child picks which segment's first vertex is
            // used; the other shapes have a single child.
            static_cast<const b2ChainShape*>(s)->GetChildEdge(&e, child);
            return b2Mul(xf, e.m_vertex1);
        }
        default:
            return xf.p;
    }
}

}  // namespace kelp
