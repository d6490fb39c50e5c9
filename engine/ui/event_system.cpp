#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_rect.h"

namespace kelp {

UIButton* UIEventSystem::ButtonAt(Vec2 screen) const {
    UIButton* hit = nullptr;
    for (UIButton* b : engine().FindObjectsOfType<UIButton>())
        if (b->isActiveAndEnabled() && b->interactable &&
            ScreenRectOf(b->gameObject()).Contains(screen))
            hit = b;
    return hit;
}

void UIEventSystem::Select(UIButton* b) {
    if (UIButton* old = selected_.get()) old->selected_ = false;
    selected_ = b;
    if (b) b->selected_ = true;
}

void UIEventSystem::Update() {
    const InputFrame& in = engine().input();
    if (in.AnyPressed()) pointerInUse_ = false;
    for (const PointerEvent& e : in.pointer) {
        // A press is a choice to use the pointer; a mouse merely moving over the window is not.
        if (e.type == PointerEvent::Type::Down) pointerInUse_ = true;
        // Input arrives with the origin at the top left; the UI lays out from the bottom left.
        Vec2 p{e.x, Camera::kScreenHeight - e.y};
        if (e.type == PointerEvent::Type::Down) {
            if (UIButton* old = pressed_[e.id].get()) {
                old->pressed_ = false;
                old->Release();
            }
            UIButton* b = ButtonAt(p);
            pressed_[e.id] = b;
            Select(nullptr);
            if (b) {
                b->pressed_ = true;
                b->Press();
            }
        } else if (e.type == PointerEvent::Type::Up) {
            UIButton* b = pressed_[e.id].get();
            pressed_.erase(e.id);
            if (!b) continue;
            b->pressed_ = false;
            b->Release();
            if (ButtonAt(p) == b) b->Click();
        }
    }

    UIButton* sel = selected_.get();
    if (sel && !(sel->isActiveAndEnabled() && sel->interactable &&
                 !sel->gameObject().markedForRemoval())) {
        Select(nullptr);  // hidden or switched off since
        sel = nullptr;
    }
    // The buttons are looked up only for a navigation key: a level holds thousands of objects.
    const bool navigate =
        in.Pressed(Key::Tab) ||
        (sel && (in.Pressed(Key::Down) || in.Pressed(Key::Up) || in.Pressed(Key::Enter)));
    if (!navigate) return;
    std::vector<UIButton*> buttons;
    for (UIButton* b : engine().FindObjectsOfType<UIButton>())
        if (b->isActiveAndEnabled() && b->interactable) buttons.push_back(b);
    if (buttons.empty()) return;
    auto index = [&]() -> int {
        auto it = std::find(buttons.begin(), buttons.end(), sel);
        return it == buttons.end() ? -1 : static_cast<int>(it - buttons.begin());
    };
    int n = static_cast<int>(buttons.size());
    if (in.Pressed(Key::Tab)) {
        Select(buttons[(index() + 1) % n]);
    } else if (sel && in.Pressed(Key::Down)) {
        Select(buttons[(index() + 1) % n]);
    } else if (sel && in.Pressed(Key::Up)) {
        Select(buttons[(index() - 1 + n) % n]);
    } else if (sel && in.Pressed(Key::Enter)) {
        sel->Click();
    }
}

}  // namespace kelp
