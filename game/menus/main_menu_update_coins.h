#pragma once
// A currency label of the menu: coins, KELP Bucks or skill shots, read every frame.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIText;

class MainMenuUpdateCoins : public Component {
  public:
    enum class currencyType { coins, kelpBucks, skillShots };
    Ref<UIText> amountText;
    currencyType selectedCurrency = currencyType::coins;

    void Update() override;
    static void Register(Registry& r);
};

}  // namespace kelp
