#pragma once
// The shop's three tabs (characters, weapons, the third for skills): one panel shown at a
// time, and exactly one tab button in the active look. The look is the tab's own colour, not
// the keyboard selection, so that keys still move freely over the shop.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIButton;

class s_ShopManager : public Component {
  public:
    enum class shopCatergories { character, weapon, upgrade };

    std::vector<Ref<GameObject>> shopTabs;
    std::vector<Ref<GameObject>> tabsButton;
    shopCatergories defaultShopTab = shopCatergories::character;
    int currentShopTab = 0;
    int activeTab = 1;
    /// The fill of the active tab's button; the others keep the fill they came with.
    Color activeTabColor{0.85f, 0.6f, 0.2f, 1};

    void Start() override;
    void Update() override;

    /// Shows tab `currentTab` (1-based) alone.
    void openTab(int currentTab);
    /// Gives the default tab's button the active look.
    void highlightDefaultTab();

    static void Register(Registry& r);

  private:
    void Highlight(int tab);
    std::vector<Color> baseColors_;
};

}  // namespace kelp
