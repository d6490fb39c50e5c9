/*
 * Turns the live UI and the key-value store into JSON for the run's report. UiReport walks the
 * shown menus, then the buttons and the input fields, skips what is not active and enabled, and
 * describes the rest with the small helpers above it. Screen rectangles come with y counted
 * upwards, so the helpers flip them for output, while the hit test keeps the unflipped point.
 * StoreReport maps each entry to the JSON type that matches its value.
 */
#include "app/ui_report.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui_menu.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"

namespace kelp {
namespace {

using json = nlohmann::json;

// Recurses up to the root, so the names come out root first: a label in a panel in a canvas gives
// "canvas/panel/label".
std::string PathOf(const GameObject& o) {
    return o.parent() ? PathOf(*o.parent()) + "/" + o.name : o.name;
}

/// The rectangle as a replay's pointer sees it: origin top left.
json Rect(const ScreenRect& r) {
    // r.y is the bottom edge counted upwards, so the top edge counted downwards is the height less
    // y and h. On a screen 270 high, y 10 and h 20 give 240.
    return json::array({r.x, Camera::kScreenHeight - r.y - r.h, r.w, r.h});
}

json Center(const ScreenRect& r) {
    Vec2 c = r.center();
    return json::array({c.x, Camera::kScreenHeight - c.y});
}

const char* ContentTypeName(UIInputField::ContentType t) {
    switch (t) {
        case UIInputField::ContentType::DigitsOnly:
            return "DigitsOnly";
        case UIInputField::ContentType::Email:
            return "Email";
        case UIInputField::ContentType::Password:
            return "Password";
        // Shares the return after the switch, which also covers a value outside the enum. Without
        // a default case the compiler can warn when a new content type is not handled.
        case UIInputField::ContentType::Standard:
            break;
    }
    return "Standard";
}

}  // namespace

json UiReport(Engine& engine) {
    json panels = json::array(), buttons = json::array(), fields = json::array();
    // A menu reference can come back null, so it is resolved and tested before use.
    for (const Ref<UIMenu>& m : ShownMenus(engine))
        if (UIMenu* menu = m.get(); menu && menu->isActiveAndEnabled())
            panels.push_back({{"path", PathOf(menu->gameObject())}, {"modal", menu->modal}});
    UIEventSystem* events = UIEventSystem::Instance(engine);
    for (UIButton* b : engine.FindObjectsOfType<UIButton>()) {
        if (!b->isActiveAndEnabled()) continue;
        ScreenRect r = ScreenRectOf(b->gameObject());
        UIText* label = TextOf(b->gameObject());
        // ButtonAt gets the unflipped centre, in the UI's own coordinates; the "center" written to
        // the report is the flipped one. Without an event system no button counts as clickable.
        buttons.push_back({{"path", PathOf(b->gameObject())},
                           {"label", label ? label->text : ""},
                           {"rect", Rect(r)},
                           {"center", Center(r)},
                           {"interactable", b->interactable},
                           {"clickable", events && events->ButtonAt(r.center()) == b}});
    }
    for (UIInputField* f : engine.FindObjectsOfType<UIInputField>()) {
        if (!f->isActiveAndEnabled()) continue;
        ScreenRect r = ScreenRectOf(f->gameObject());
        fields.push_back({{"path", PathOf(f->gameObject())},
                          {"text", f->DisplayText()},
                          {"placeholder", f->placeholder},
                          {"contentType", ContentTypeName(f->contentType)},
                          {"rect", Rect(r)},
                          {"center", Center(r)},
                          {"interactable", f->interactable},
                          {"focus", f->focused()}});
    }
    return {{"panels", std::move(panels)},
            {"buttons", std::move(buttons)},
            {"fields", std::move(fields)}};
}

json StoreReport(KeyValueStore& store) {
    json keys = json::object();
    for (const KeyValueStore::Entry& e : store.Entries()) {
        // get_if returns null when the variant holds another type, so the tests fall through from
        // integer to text to null.
        if (const auto* i = std::get_if<int32_t>(&e.value))
            keys[e.key] = *i;
        else if (const auto* s = std::get_if<std::string>(&e.value))
            keys[e.key] = *s;
        else
            keys[e.key] = nullptr;
    }
    return {{"status", std::string(WriteStatusName(store))}, {"keys", std::move(keys)}};
}

}  // namespace kelp
