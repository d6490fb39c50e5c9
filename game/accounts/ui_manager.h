#pragma once
// The account panel switcher on the account object. The menu scene points `userDataUI` at its
// own signed-in panel each time it starts, since the account object outlives the scene.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIManager : public Component {
  public:
    /// The signed-in panel of the scene shown now (the menu's start menu), or null.
    Ref<GameObject> userDataUI;

    static void Register(Registry& r) {
        r.Register<UIManager>("UIManager").field("userDataUI", &UIManager::userDataUI);
    }
};

}  // namespace kelp
