/*
 * Copies one saved balance into a text label each frame, so a change shows without anyone telling
 * the label.
 */
#include "game/menus/main_menu_update_coins.h"

#include <string>

#include "engine/ui/widgets.h"
#include "game/flow/global_value.h"

namespace kelp {

void MainMenuUpdateCoins::Update() {
    UIText* t = amountText.get();
    // A label not set in the scene is looked up as a component, again each frame until one is
    // found; until then Update writes nothing.
    if (!t) {
        amountText = GetComponent<UIText>();
        t = amountText.get();
    }
    if (!t) return;
    GlobalValue& g = GlobalValue::Of(engine());
    // Skill shots are the fallback for whatever is neither coins nor kelpBucks.
    int amount = selectedCurrency == currencyType::coins       ? g.SavedCoins()
                 : selectedCurrency == currencyType::kelpBucks ? g.SavedKELPBucks()
                                                               : g.SavedSkillShots();
    t->text = std::to_string(amount);
}

void MainMenuUpdateCoins::Register(Registry& r) {
    r.Register<MainMenuUpdateCoins>("MainMenuUpdateCoins")
        .field("amountText", &MainMenuUpdateCoins::amountText)
        .enumField("selectedCurrency", &MainMenuUpdateCoins::selectedCurrency,
                   {"coins", "kelpBucks", "skillShots"});
}

}  // namespace kelp
