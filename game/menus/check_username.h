#pragma once
// Shows the signed-in player's stored name in a label when the scene starts; the label keeps
// its scene text ("Guest") while no name is stored.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIText;

class CheckUsername : public Component {
  public:
    Ref<UIText> playerNameText;

    void Start() override;

    static void Register(Registry& r);
};

}  // namespace kelp
