/*
 * Tracks which panels are shown in an engine and finds the buttons each one holds. A panel joins
 * the list when enabled and leaves it when disabled, and the event system is told only after the
 * list is up to date. Buttons are gathered from the object tree on each call, so nothing needs
 * refreshing when one is hidden or disabled.
 */
#include "engine/ui/ui_menu.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"

namespace kelp {
namespace {

struct ShownMenuList {
    std::vector<Ref<UIMenu>> menus;
};

// Walks depth first, an object's own buttons before its children's. An inactive object hides its
// whole branch, and the root is exempt from the panel test because it carries the panel itself.
void Collect(const GameObject& o, const GameObject& root, std::vector<UIButton*>& out) {
    if (!o.activeSelf()) return;
    if (&o != &root && o.GetComponent<UIMenu>()) return;  // a panel of its own
    for (UIButton* b : o.GetComponents<UIButton>())
        if (Usable(b)) out.push_back(b);
    for (const GameObject* c : o.children()) Collect(*c, root, out);
}

UIButton* UsableButtonOn(const Ref<GameObject>& o) {
    GameObject* g = o.get();
    UIButton* b = g ? g->GetComponent<UIButton>() : nullptr;
    return Usable(b) ? b : nullptr;
}

}  // namespace

std::vector<Ref<UIMenu>>& ShownMenus(Engine& engine) {
    return engine.slots().Get<ShownMenuList>().menus;
}

bool Usable(const UIButton* b) {
    return b && b->interactable && b->isActiveAndEnabled() && !b->gameObject().markedForRemoval();
}

UIMenu* MenuOf(const UIButton& button) {
    for (const GameObject* o = &button.gameObject(); o; o = o->parent())
        if (auto* m = o->GetComponent<UIMenu>()) return m;
    return nullptr;
}

void UIMenu::OnEnable() {
    shownFrame_ = engine().time().frameCount;
    auto& shown = ShownMenus(engine());
    // Taking the panel out first keeps it listed once and moves it to the top: with A and B shown,
    // enabling A again gives B, A.
    std::erase_if(shown, [this](const Ref<UIMenu>& m) { return !m || m.get() == this; });
    shown.push_back(this);
    if (UIEventSystem* events = UIEventSystem::Instance(engine())) events->MenuShown(*this);
}

void UIMenu::OnDisable() {
    auto& shown = ShownMenus(engine());
    std::erase_if(shown, [this](const Ref<UIMenu>& m) { return !m || m.get() == this; });
    if (UIEventSystem* events = UIEventSystem::Instance(engine())) events->MenuHidden(*this);
}

std::vector<UIButton*> UIMenu::Buttons() const {
    std::vector<UIButton*> out;
    if (isActiveAndEnabled()) Collect(gameObject(), gameObject(), out);
    return out;
}

UIButton* UIMenu::FirstButton() const {
    // A button inside a nested panel belongs to that panel, so it is passed over here.
    if (UIButton* b = UsableButtonOn(firstSelected); b && MenuOf(*b) == this) return b;
    std::vector<UIButton*> all = Buttons();
    return all.empty() ? nullptr : all.front();
}

UIButton* UIMenu::BackButton() const {
    return UsableButtonOn(back);
}

void UIMenu::Register(Registry& r) {
    r.Register<UIMenu>("UIMenu")
        .field("firstSelected", &UIMenu::firstSelected)
        .field("back", &UIMenu::back)
        .field("modal", &UIMenu::modal);
}

}  // namespace kelp
