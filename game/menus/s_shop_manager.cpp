/*
 * Keeps one shop panel visible and one tab button coloured. Start records each button's own colour
 * before Highlight first paints over it, and those records are what Highlight restores on inactive
 * buttons. openTab changes activeTab and the panels, and Update repaints from activeTab each
 * frame. Tabs count from 1, while the vectors count from 0.
 */
#include "game/menus/s_shop_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/widgets.h"

namespace kelp {

void s_ShopManager::Start() {
    currentShopTab = 1;
    for (Ref<GameObject>& b : tabsButton) {
        UIPanel* p = b ? b->GetComponent<UIPanel>() : nullptr;
        // A button without a panel still adds an entry, which keeps baseColors_ in step with
        // tabsButton by index.
        baseColors_.push_back(p ? p->color : Color{});
    }
    // The enum starts at 0, so weapon, value 1, becomes tab 2.
    const int tab = static_cast<int>(defaultShopTab) + 1;
    activeTab = tab;
    for (std::size_t i = 0; i < shopTabs.size(); ++i)
        if (GameObject* g = shopTabs[i].get()) g->SetActive(static_cast<int>(i) + 1 == tab);
    Highlight(tab);
}

void s_ShopManager::Update() {
    Highlight(activeTab);
}

void s_ShopManager::Highlight(int tab) {
    for (std::size_t i = 0; i < tabsButton.size(); ++i) {
        GameObject* b = tabsButton[i].get();
        UIPanel* p = b ? b->GetComponent<UIPanel>() : nullptr;
        // The size test covers a call made before Start has recorded the colours, and buttons
        // added after it.
        if (!p || i >= baseColors_.size()) continue;
        p->color = static_cast<int>(i) + 1 == tab ? activeTabColor : baseColors_[i];
    }
}

void s_ShopManager::openTab(int currentTab) {
    const int count = static_cast<int>(shopTabs.size());
    // Checked before anything changes, so a bad number leaves the open tab as it was.
    if (currentTab < 1 || currentTab > count) {
        log::Error("Scene data error: the shop has {} tabs, no tab {}", count, currentTab);
        return;
    }
    currentShopTab = activeTab = currentTab;
    // Hides every panel first, so the result does not depend on which one was open.
    for (Ref<GameObject>& t : shopTabs)
        if (GameObject* g = t.get()) g->SetActive(false);
    if (GameObject* g = shopTabs[static_cast<std::size_t>(currentTab - 1)].get())
        g->SetActive(true);
    Highlight(activeTab);
}

void s_ShopManager::highlightDefaultTab() {
    Highlight(static_cast<int>(defaultShopTab) + 1);
}

void s_ShopManager::Register(Registry& r) {
    r.Register<s_ShopManager>("s_ShopManager")
        .field("shopTabs", &s_ShopManager::shopTabs)
        .field("tabsButton", &s_ShopManager::tabsButton)
        .enumField("defaultShopTab", &s_ShopManager::defaultShopTab,
                   {"character", "weapon", "upgrade"})
        .field("activeTabColor", &s_ShopManager::activeTabColor)
        .op("openTab", &s_ShopManager::openTab)
        .op("highlightDefaultTab", &s_ShopManager::highlightDefaultTab);
}

}  // namespace kelp
