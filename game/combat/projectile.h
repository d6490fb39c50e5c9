#pragma once
// The base of every flying shot: launched by its shooter with an owner and a direction, it
// sorts what enters its trigger into layers it ignores, its owner, things it can damage and
// other obstacles, and hands each to one overridable reaction.
#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Collider;
class ICanTakeDamage;

class Projectile : public Component {
  public:
    float Speed = 0;
    LayerMask LayerCollision = 0;
    Ref<GameObject> Owner;
    Vec2 Direction{};
    Vec2 InitialVelocity{};

    /// Turns the shot along `direction`, remembers who fired it, then OnInitialized().
    void Initialize(GameObject* owner, Vec2 direction, Vec2 initialVelocity);
    void OnTriggerEnter(Collider& other) override;

    static void Register(Registry& r);

  protected:
    virtual void OnInitialized() {}
    virtual void OnNotCollideWith(Collider& /*other*/) {}
    virtual void OnCollideOwner() {}
    virtual void OnCollideTakeDamage(Collider& /*other*/, ICanTakeDamage& /*target*/) {}
    virtual void OnCollideOther(Collider& /*other*/) {}
};

/// The component of `object` that can take damage, or null.
ICanTakeDamage* DamageTarget(GameObject& object);

}  // namespace kelp
