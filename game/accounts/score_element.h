#pragma once
// One row of a score list: a name and three numbers.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/widgets.h"

namespace kelp {

class ScoreElement : public Component {
  public:
    Ref<UIText> usernameText;
    Ref<UIText> killsText;
    Ref<UIText> deathsText;
    Ref<UIText> xpText;

    void NewScoreElement(std::string _username, int _kills, int _deaths, int _xp);

    static void Register(Registry& r);
};

}  // namespace kelp
