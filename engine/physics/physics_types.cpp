#include "engine/physics/physics_types.h"

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"

namespace kelp {

void RegisterPhysicsTypes(Registry& r) {
    Collider::Register(r);  // first: the shapes name it as their base
    BoxCollider2D::Register(r);
    CircleCollider2D::Register(r);
    PolygonCollider2D::Register(r);
    EdgeCollider2D::Register(r);
    Rigidbody2D::Register(r);
    SpringJoint2D::Register(r);
}

}  // namespace kelp
