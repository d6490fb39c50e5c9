#pragma once
// Ends a thrown object where it meets the ground: a boss's stones fly straight and never stop
// by themselves, so without an end a long fight would pile them up.
#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"

namespace kelp {

class BreakOnGround : public Component {
  public:
    /// What counts as ground.
    LayerMask groundLayer = 0;
    /// Spawned where it breaks.
    TemplateRef BreakFx;

    void OnTriggerEnter(Collider& other) override;

    static void Register(Registry& r);
};

}  // namespace kelp
