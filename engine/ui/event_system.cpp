#include "engine/ui/event_system.h"

#include <algorithm>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/spatial_navigation.h"
#include "engine/ui/ui_menu.h"
#include "engine/ui/ui_rect.h"

namespace kelp {
namespace {

void CollectButtons(const GameObject& o, std::vector<UIButton*>& out) {
    if (!o.activeSelf()) return;
    for (UIButton* b : o.GetComponents<UIButton>())
        if (Usable(b)) out.push_back(b);
    for (const GameObject* c : o.children()) CollectButtons(*c, out);
}

/// Whether the keyboard key of that name (by its place) went down this frame.
bool KeyWentDown(const InputFrame& in, std::string_view name) {
    for (const DevicePress& p : in.presses)
        if (p.controller.empty() && p.name == name) return true;
    return false;
}

Vec2 Direction(const InputFrame& in) {
    // The arrows, and W A S D by their place whatever they are bound to in play.
    if (in.Pressed(Key::Up) || KeyWentDown(in, "W")) return {0, 1};
    if (in.Pressed(Key::Down) || KeyWentDown(in, "S")) return {0, -1};
    if (in.Pressed(Key::Left) || KeyWentDown(in, "A")) return {-1, 0};
    if (in.Pressed(Key::Right) || KeyWentDown(in, "D")) return {1, 0};
    return {0, 0};
}

}  // namespace

UIEventSystem* UIEventSystem::Instance(Engine& engine) {
    return engine.Instance<UIEventSystem>();
}

void UIEventSystem::Awake() {
    engine().SignIn(this);
    // Panels shown before the event system woke are known to it from the start.
    if (UIMenu* top = focus()) MenuShown(*top);
}

void UIEventSystem::OnDestroy() {
    engine().SignOut(this);
}

std::vector<UIMenu*> UIEventSystem::Reachable() const {
    std::vector<UIMenu*> out;
    for (const Ref<UIMenu>& m : ShownMenus(engine()))
        if (UIMenu* menu = m.get();
            menu && menu->isActiveAndEnabled() && !menu->gameObject().markedForRemoval()) {
            if (menu->modal) out.clear();  // what was shown before it lies beneath
            out.push_back(menu);
        }
    return out;
}

bool UIEventSystem::IsReachable(const UIMenu* menu) const {
    if (!menu) return false;
    std::vector<UIMenu*> r = Reachable();
    return std::find(r.begin(), r.end(), menu) != r.end();
}

UIMenu* UIEventSystem::focus() const {
    std::vector<UIMenu*> r = Reachable();
    if (r.empty()) return nullptr;
    UIMenu* f = focus_.get();
    return f && std::find(r.begin(), r.end(), f) != r.end() ? f : r.back();
}

bool UIEventSystem::TakesBack() const {
    if (backTakenFrame_ == engine().time().frameCount) return true;
    UIMenu* f = focus();
    return f && f->BackButton();
}

UIButton* UIEventSystem::selected() const {
    return selected_.get();
}

void UIEventSystem::Select(UIButton* b) {
    if (UIButton* old = selected_.get()) old->selected_ = false;
    selected_ = b;
    if (!b) return;
    b->selected_ = true;
    if (UIMenu* m = MenuOf(*b)) m->remembered_ = b;
}

void UIEventSystem::MenuShown(UIMenu& menu) {
    if (!IsReachable(&menu)) return;  // shown beneath a modal panel
    focus_ = &menu;
    Select(menu.FirstButton());
}

void UIEventSystem::MenuHidden(UIMenu& menu) {
    if (focus_.get() == &menu) focus_ = nullptr;
    if (UIButton* s = selected_.get(); s && MenuOf(*s) == &menu) Select(nullptr);
}

UIButton* UIEventSystem::ButtonAt(Vec2 screen) const {
    std::vector<UIButton*> buttons;
    std::vector<UIMenu*> reachable = Reachable();
    bool modal = !reachable.empty() && reachable.front()->modal;
    if (modal) {
        for (UIMenu* m : reachable) CollectButtons(m->gameObject(), buttons);
    } else {
        for (UIButton* b : engine().FindObjectsOfType<UIButton>())
            if (Usable(b)) buttons.push_back(b);
    }
    UIButton* hit = nullptr;
    for (UIButton* b : buttons)
        if (ScreenRectOf(b->gameObject()).Contains(screen)) hit = b;
    return hit;
}

void UIEventSystem::Update() {
    const InputFrame& in = engine().input();
    if (in.AnyPressed()) device_ = in.controller ? Device::Controller : Device::Keyboard;
    for (const PointerEvent& e : in.pointer) {
        // A press is a choice of device; a mouse merely moving over the window is not.
        if (e.type == PointerEvent::Type::Down) device_ = e.touch ? Device::Touch : Device::Mouse;
        // Input arrives with the origin at the top left; the UI lays out from the bottom left.
        Vec2 p{e.x, Camera::kScreenHeight - e.y};
        if (e.type == PointerEvent::Type::Move) {
            // Hovering selects, on panels only: a selected HUD button would take Enter in play.
            if (e.touch || ShownMenus(engine()).empty()) continue;
            if (UIButton* b = ButtonAt(p))
                if (UIMenu* m = MenuOf(*b); m && IsReachable(m)) {
                    focus_ = m;
                    if (b != selected_.get()) Select(b);
                }
        } else if (e.type == PointerEvent::Type::Down) {
            if (UIButton* old = pressed_[e.id].get()) {
                old->pressed_ = false;
                old->Release();
            }
            UIButton* b = ButtonAt(p);
            pressed_[e.id] = b;
            UIMenu* m = b ? MenuOf(*b) : nullptr;
            if (m && IsReachable(m)) {
                focus_ = m;  // keys go on where the pointer was
                Select(b);
            } else if (!focus()) {
                Select(nullptr);
            }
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

    if (UIButton* sel = selected_.get(); sel && !Usable(sel)) Select(nullptr);  // hidden since
    if (UIMenu* menu = focus()) {
        UIButton* sel = selected_.get();
        if (!sel || MenuOf(*sel) != menu) {
            // Keys came back to this panel, or its buttons have just appeared.
            UIButton* back = menu->remembered_.get();
            Select(Usable(back) && MenuOf(*back) == menu ? back : menu->FirstButton());
        }
        if (menu->shownFrame() != engine().time().frameCount) Navigate(in, *menu);
        return;
    }
    NavigateWithoutPanel(in);
}

void UIEventSystem::Navigate(const InputFrame& in, UIMenu& menu) {
    UIButton* sel = selected_.get();
    if (in.Pressed(Key::Escape) || in.Pressed(Key::Back)) {
        if (UIButton* b = menu.BackButton()) {
            backTakenFrame_ = engine().time().frameCount;
            b->Click();
        }
        return;
    }
    if (in.Pressed(Key::Enter) || in.Pressed(Key::Space)) {
        if (sel) sel->Click();
        return;
    }
    Vec2 d = Direction(in);
    if (!in.Pressed(Key::Tab) && d.x == 0 && d.y == 0) return;
    std::vector<UIButton*> buttons = menu.Buttons();
    if (buttons.empty()) return;
    auto at = std::find(buttons.begin(), buttons.end(), sel);
    if (at == buttons.end()) {
        Select(buttons.front());
        return;
    }
    int from = static_cast<int>(at - buttons.begin());
    if (in.Pressed(Key::Tab)) {
        Select(buttons[static_cast<size_t>(from + 1) % buttons.size()]);
        return;
    }
    std::vector<ScreenRect> rects;
    rects.reserve(buttons.size());
    for (UIButton* b : buttons) rects.push_back(ScreenRectOf(b->gameObject()));
    int to = NearestInDirection(rects, from, d);
    if (to >= 0) Select(buttons[static_cast<size_t>(to)]);
}

void UIEventSystem::NavigateWithoutPanel(const InputFrame& in) {
    UIButton* sel = selected_.get();
    // The buttons are looked up only for a navigation key: a level holds thousands of objects.
    const bool navigate =
        in.Pressed(Key::Tab) ||
        (sel && (in.Pressed(Key::Down) || in.Pressed(Key::Up) || in.Pressed(Key::Enter)));
    if (!navigate) return;
    std::vector<UIButton*> buttons;
    for (UIButton* b : engine().FindObjectsOfType<UIButton>())
        if (Usable(b)) buttons.push_back(b);
    if (buttons.empty()) return;
    auto index = [&]() -> int {
        auto it = std::find(buttons.begin(), buttons.end(), sel);
        return it == buttons.end() ? -1 : static_cast<int>(it - buttons.begin());
    };
    int n = static_cast<int>(buttons.size());
    if (in.Pressed(Key::Tab)) {
        Select(buttons[static_cast<size_t>((index() + 1) % n)]);
    } else if (sel && in.Pressed(Key::Down)) {
        Select(buttons[static_cast<size_t>((index() + 1) % n)]);
    } else if (sel && in.Pressed(Key::Up)) {
        Select(buttons[static_cast<size_t>((index() - 1 + n) % n)]);
    } else if (sel && in.Pressed(Key::Enter)) {
        sel->Click();
    }
}

void UIEventSystem::Register(Registry& r) {
    r.Register<UIEventSystem>("UIEventSystem");
}

}  // namespace kelp
