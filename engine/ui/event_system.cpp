#include "engine/ui/event_system.h"

#include <algorithm>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/spatial_navigation.h"
#include "engine/ui/ui_menu.h"
#include "engine/ui/ui_rect.h"

namespace kelp {
namespace {

bool UsableTarget(Component* c) {
    if (auto* b = dynamic_cast<UIButton*>(c)) return Usable(b);
    if (auto* f = dynamic_cast<UIInputField*>(c)) return f->Usable();
    return false;
}

/// The usable buttons and fields of a hierarchy, in scene order; with `root` set, those of
/// panels inside it are left to those panels.
void CollectTargets(const GameObject& o, const GameObject* root, std::vector<Component*>& out) {
    if (!o.activeSelf()) return;
    if (root && &o != root && o.GetComponent<UIMenu>()) return;
    for (const auto& c : o.components())
        if (UsableTarget(c.get())) out.push_back(c.get());
    for (const GameObject* c : o.children()) CollectTargets(*c, root, out);
}

UIMenu* PanelOf(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent())
        if (auto* m = o->GetComponent<UIMenu>()) return m;
    return nullptr;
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
    if (focusedField()) return true;  // Escape ends the edit
    UIMenu* f = focus();
    return f && f->BackButton();
}

UIButton* UIEventSystem::selected() const {
    return selected_.get();
}

void UIEventSystem::Select(UIButton* b) {
    if (b) Focus(nullptr);
    if (UIButton* old = selected_.get()) old->selected_ = false;
    selected_ = b;
    if (!b) return;
    b->selected_ = true;
    if (UIMenu* m = MenuOf(*b)) m->remembered_ = b;
}

bool UIEventSystem::Covered(const GameObject& object) const {
    if (UIMenu* menu = PanelOf(object)) return !IsReachable(menu);
    std::vector<UIMenu*> r = Reachable();
    return !r.empty() && r.front()->modal;
}

UIInputField* UIEventSystem::focusedField() const {
    UIInputField* f = field_.get();
    return f && f->focused() ? f : nullptr;
}

bool UIEventSystem::Focus(UIInputField* field) {
    UIInputField* old = field_.get();
    if (field == old && (!field || field->focused())) return true;
    if (field) {
        if (!field->Usable() || Covered(field->gameObject())) return false;
    }
    field_ = field;
    if (old) old->SetFocused(false);         // may run the game's end-of-edit operations
    if (field_.get() != field) return true;  // they moved the keyboard themselves
    if (!field) return true;
    if (UIButton* s = selected_.get()) {
        s->selected_ = false;
        selected_ = nullptr;
    }
    if (UIMenu* m = PanelOf(field->gameObject())) focus_ = m;
    field->SetFocused(true);
    return true;
}

void UIEventSystem::MenuShown(UIMenu& menu) {
    if (!IsReachable(&menu)) return;  // shown beneath a modal panel
    focus_ = &menu;
    // A panel may open on a field (a form's first line).
    if (GameObject* first = menu.firstSelected.get())
        if (auto* f = first->GetComponent<UIInputField>(); f && PanelOf(*first) == &menu)
            if (Focus(f)) return;
    Select(menu.FirstButton());
}

void UIEventSystem::MenuHidden(UIMenu& menu) {
    if (focus_.get() == &menu) focus_ = nullptr;
    if (UIInputField* f = field_.get(); f && PanelOf(f->gameObject()) == &menu) Focus(nullptr);
    if (UIButton* s = selected_.get(); s && MenuOf(*s) == &menu) Select(nullptr);
}

Component* UIEventSystem::TargetAt(Vec2 screen) const {
    std::vector<Component*> targets;
    std::vector<UIMenu*> reachable = Reachable();
    bool modal = !reachable.empty() && reachable.front()->modal;
    if (modal) {
        // Only what the modal panel and those shown after it hold; everything else, in panels
        // or not, lies beneath.
        for (UIMenu* m : reachable) CollectTargets(m->gameObject(), nullptr, targets);
    } else {
        for (Component* c : engine().FindObjectsOfType<Component>())
            if (UsableTarget(c)) targets.push_back(c);
    }
    Component* hit = nullptr;
    for (Component* c : targets)
        if (ScreenRectOf(c->gameObject()).Contains(screen)) hit = c;
    return hit;
}

UIButton* UIEventSystem::ButtonAt(Vec2 screen) const {
    return dynamic_cast<UIButton*>(TargetAt(screen));
}

UIInputField* UIEventSystem::FieldAt(Vec2 screen) const {
    return dynamic_cast<UIInputField*>(TargetAt(screen));
}

std::vector<Component*> UIEventSystem::Targets(const UIMenu* menu) const {
    std::vector<Component*> out;
    if (menu) {
        if (menu->isActiveAndEnabled())
            CollectTargets(menu->gameObject(), &menu->gameObject(), out);
        return out;
    }
    for (Component* c : engine().FindObjectsOfType<Component>())
        if (UsableTarget(c)) out.push_back(c);
    return out;
}

void UIEventSystem::MoveTo(Component* to) {
    if (auto* f = dynamic_cast<UIInputField*>(to)) {
        Focus(f);
    } else if (auto* b = dynamic_cast<UIButton*>(to)) {
        Select(b);
    }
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
            // It never takes the keyboard from a field being edited.
            if (e.touch || ShownMenus(engine()).empty() || focusedField()) continue;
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
            Component* target = TargetAt(p);
            if (auto* field = dynamic_cast<UIInputField*>(target)) {
                pressed_.erase(e.id);
                Focus(field);
                continue;
            }
            Focus(nullptr);  // a tap anywhere else ends the edit (before any click runs)
            UIButton* b = dynamic_cast<UIButton*>(target);
            if (b && !Usable(b)) b = nullptr;  // the end of the edit may have changed it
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

    if (UIInputField* f = field_.get();
        f && (!f->focused() || !f->Usable() || Covered(f->gameObject())))
        Focus(nullptr);  // hidden, switched off or covered since
    if (UIInputField* f = focusedField()) {
        Edit(in, *f);
        return;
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
    std::vector<Component*> targets = Targets(&menu);
    if (targets.empty()) return;
    auto at = std::find(targets.begin(), targets.end(), static_cast<Component*>(sel));
    if (at == targets.end()) {
        MoveTo(targets.front());
        return;
    }
    int from = static_cast<int>(at - targets.begin());
    if (in.Pressed(Key::Tab)) {
        MoveTo(targets[static_cast<size_t>(from + 1) % targets.size()]);
        return;
    }
    std::vector<ScreenRect> rects;
    rects.reserve(targets.size());
    for (Component* c : targets) rects.push_back(ScreenRectOf(c->gameObject()));
    int to = NearestInDirection(rects, from, d);
    if (to >= 0) MoveTo(targets[static_cast<size_t>(to)]);
}

void UIEventSystem::Edit(const InputFrame& in, UIInputField& field) {
    UIMenu* menu = PanelOf(field.gameObject());
    if (!menu || !IsReachable(menu)) menu = nullptr;
    if (in.Pressed(Key::Escape) || in.Pressed(Key::Back)) {
        // Ends the edit and nothing else: no back button, no pause.
        backTakenFrame_ = engine().time().frameCount;
        Focus(nullptr);
        return;
    }
    const bool tab = in.Pressed(Key::Tab), up = in.Pressed(Key::Up), down = in.Pressed(Key::Down);
    if (tab || up || down) {
        field.HandleInput(in);  // what was typed in the frame still counts
        std::vector<Component*> targets = Targets(menu);
        auto at = std::find(targets.begin(), targets.end(), static_cast<Component*>(&field));
        if (at == targets.end()) return;
        int from = static_cast<int>(at - targets.begin());
        if (tab) {
            if (targets.size() > 1)
                MoveTo(targets[static_cast<size_t>(from + 1) % targets.size()]);
            else
                Focus(nullptr);
            return;
        }
        std::vector<ScreenRect> rects;
        rects.reserve(targets.size());
        for (Component* c : targets) rects.push_back(ScreenRectOf(c->gameObject()));
        int to = NearestInDirection(rects, from, up ? Vec2{0, 1} : Vec2{0, -1});
        if (to >= 0) MoveTo(targets[static_cast<size_t>(to)]);
        return;
    }
    field.HandleInput(in);
    // Enter ends the edit; it presses no button.
    if (in.Pressed(Key::Enter) && field_.get() == &field) Focus(nullptr);
}

void UIEventSystem::NavigateWithoutPanel(const InputFrame& in) {
    UIButton* sel = selected_.get();
    // The buttons are looked up only for a navigation key: a level holds thousands of objects.
    const bool navigate =
        in.Pressed(Key::Tab) ||
        (sel && (in.Pressed(Key::Down) || in.Pressed(Key::Up) || in.Pressed(Key::Enter)));
    if (!navigate) return;
    if (sel && in.Pressed(Key::Enter)) {
        sel->Click();
        return;
    }
    std::vector<Component*> targets = Targets(nullptr);
    if (targets.empty()) return;
    auto index = [&]() -> int {
        auto it = std::find(targets.begin(), targets.end(), static_cast<Component*>(sel));
        return it == targets.end() ? -1 : static_cast<int>(it - targets.begin());
    };
    int n = static_cast<int>(targets.size());
    if (in.Pressed(Key::Tab)) {
        MoveTo(targets[static_cast<size_t>((index() + 1) % n)]);
    } else if (sel && in.Pressed(Key::Down)) {
        MoveTo(targets[static_cast<size_t>((index() + 1) % n)]);
    } else if (sel && in.Pressed(Key::Up)) {
        MoveTo(targets[static_cast<size_t>((index() - 1 + n) % n)]);
    }
}

void UIEventSystem::Register(Registry& r) {
    r.Register<UIEventSystem>("UIEventSystem");
}

}  // namespace kelp
