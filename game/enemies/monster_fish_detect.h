#pragma once
// The trigger that wakes a lurking fish when an object tagged "Player" enters it, once: the
// detector removes itself.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kelp {

class MonsterFish;

class MonsterFishDetect : public Component {
  public:
    /// The fish it wakes; when not set, the first fish in its parent's tree.
    Ref<MonsterFish> monster;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;

    static void Register(Registry& r);
};

}  // namespace kelp
