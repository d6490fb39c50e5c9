#pragma once
// A one-shot zone: when the player enters it, the camera's lower-left limit moves to the
// zone, so the view can no longer scroll back past it.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class ResetBoundCamera : public Component {
  public:
    void OnTriggerEnter(Collider& other) override;

    static void Register(Registry& r);
};

}  // namespace kelp
