#pragma once
// A help panel shown and hidden by buttons.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class MainMenuHelper : public Component {
  public:
    Ref<GameObject> Helper;

    void Start() override;
    void ShowHelper();
    void HideHelper();

    static void Register(Registry& r);
};

}  // namespace kelp
