/*
 * Supplies the default key and controller layouts, rebinds actions within them, and looks up
 * former key names in a fixed table. Layouts are keyed by action name and hold input names, so
 * comparing two inputs goes through the device name lookups. Bind changes either the keyboard
 * layout or the one for the press's controller type, and takes the input away from other actions
 * first.
 */
#include "engine/core/input_bindings.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "engine/core/device_names.h"

namespace kelp {
namespace {

/// Whether two names are the same input ("space" is "Space"); names nothing knows by text.
bool SameInput(const std::string& a, const std::string& b, bool controller) {
    std::optional<int> ca = controller ? ControllerInputFromName(a) : KeyCodeFromName(a);
    std::optional<int> cb = controller ? ControllerInputFromName(b) : KeyCodeFromName(b);
    // Codes decide only when both names are known; if either is unknown, the exact text must
    // match.
    return ca && cb ? *ca == *cb : a == b;
}

// These rows are fixed and do not follow the player's current bindings. A name may differ from
// today's, as "Enter" does from "Return", and the last row's null key name must be checked before
// use as text.
constexpr FormerKey kFormerKeys[] = {
    {"A", std::nullopt, Action::Left, "A"},
    {"D", std::nullopt, Action::Right, "D"},
    {"S", std::nullopt, Action::Drop, "S"},
    {"W", std::nullopt, std::nullopt, "W"},
    {"Left", Key::Left, Action::Left, "Left"},
    {"Right", Key::Right, Action::Right, "Right"},
    {"Up", Key::Up, Action::Jump, "Up"},
    {"Down", Key::Down, std::nullopt, "Down"},
    {"Space", Key::Space, Action::Jump, "Space"},
    {"F", std::nullopt, Action::Shoot, "F"},
    {"X", std::nullopt, Action::Strike, "X"},
    {"Z", std::nullopt, std::nullopt, "Z"},
    {"C", std::nullopt, std::nullopt, "C"},
    {"Escape", Key::Escape, Action::Pause, "Escape"},
    {"Enter", Key::Enter, std::nullopt, "Return"},
    {"P", std::nullopt, std::nullopt, "P"},
    {"Tab", Key::Tab, std::nullopt, "Tab"},
    {"F11", std::nullopt, std::nullopt, "F11"},
    // a controller's east button, of no one type: no key went down
    {"Back", Key::Back, std::nullopt, nullptr},
};
// The array takes its size from its rows, so this stops the build when the header's count falls
// out of step.
static_assert(std::size(kFormerKeys) == kFormerKeyCount);

}  // namespace

std::span<const FormerKey> FormerKeys() {
    return kFormerKeys;
}

const FormerKey* FindFormerKey(std::string_view name) {
    for (const FormerKey& k : kFormerKeys)
        if (name == k.name) return &k;
    return nullptr;
}

InputBindings::Layout InputBindings::DefaultKeys() {
    return {{"Left", {"A", "Left"}}, {"Right", {"D", "Right"}}, {"Jump", {"Space", "Up"}},
            {"Drop", {"S"}},         {"Strike", {"X"}},         {"Shoot", {"F"}},
            {"Pause", {"Escape"}}};
}

InputBindings::Layout InputBindings::DefaultControllerLayout() {
    return {{"Left", {"dpleft", "leftx-"}},
            {"Right", {"dpright", "leftx+"}},
            {"Jump", {"a", "dpup"}},
            {"Drop", {"dpdown", "lefty+"}},
            {"Strike", {"x"}},
            {"Shoot", {"y"}},
            {"Pause", {"start"}}};
}

InputBindings::Layout InputBindings::ControllerLayout(const std::string& type) const {
    auto it = controllers.find(type);
    // The fallback is returned by value and not stored, so asking about an unknown type leaves the
    // bindings unchanged.
    return it == controllers.end() ? DefaultControllerLayout() : it->second;
}

// With the default keys, binding Jump to "A" cuts Left to {"Left"}, replaces Jump's "Space" and
// "Up" with "A", and returns {"Left"}.
std::vector<std::string> InputBindings::Bind(Action action, const DevicePress& press) {
    const bool controller = !press.controller.empty();
    Layout* layout = &keys;
    if (controller) {
        auto it = controllers.find(press.controller);
        // A type's first rebinding starts from a stored copy of the defaults, so its other actions
        // keep their inputs.
        if (it == controllers.end())
            it = controllers.emplace(press.controller, DefaultControllerLayout()).first;
        layout = &it->second;
    }
    std::vector<std::string> losers;
    // Walking the enum rather than the map gives losers in action order, and leaves entries under
    // unknown action names untouched.
    for (size_t a = 0; a < static_cast<size_t>(Action::Count); ++a) {
        if (static_cast<Action>(a) == action) continue;
        auto it = layout->find(ActionName(static_cast<Action>(a)));
        if (it == layout->end()) continue;
        std::vector<std::string>& list = it->second;
        auto same = [&](const std::string& n) { return SameInput(n, press.name, controller); };
        if (std::none_of(list.begin(), list.end(), same)) continue;
        // The entry stays even when its list becomes empty, leaving that action with no input.
        list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
        losers.push_back(it->first);
    }
    (*layout)[ActionName(action)] = {press.name};
    return losers;
}

}  // namespace kelp
