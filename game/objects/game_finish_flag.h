#pragma once
// The finish flag: touching it wins the level (every time it is touched).
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class GameFinishFlag : public Component {
  public:
    void OnTriggerEnter(Collider& other) override;
    static void Register(Registry& r) { r.Register<GameFinishFlag>("GameFinishFlag"); }
};

}  // namespace kelp
