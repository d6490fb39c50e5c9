#pragma once
// The trigger area in which a bird notices the player and starts its chase.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kelp {

class BirdAI;

class BirdDetectPlayerHelper : public Component {
  public:
    /// The bird it wakes; when not set, the first bird in its parent's tree (the detector is
    /// then a child of the bird or of the bird's group).
    Ref<BirdAI> bird;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;

    static void Register(Registry& r);
};

}  // namespace kelp
