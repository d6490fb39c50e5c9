#pragma once
// Which keyboard keys and controller inputs do each action, by name (device_names.h), as
// settings.json keeps them. A name this game does not know stays where it is and does nothing,
// so that saving writes back what the player wrote.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input_frame.h"

namespace kelp {

struct InputBindings {
    /// Action name -> the inputs that do it.
    using Layout = std::map<std::string, std::vector<std::string>>;

    Layout keys = DefaultKeys();
    /// Controller type -> its layout; a type without one uses DefaultControllerLayout().
    std::map<std::string, Layout> controllers;

    static Layout DefaultKeys();
    static Layout DefaultControllerLayout();
    Layout ControllerLayout(const std::string& type) const;

    /// Makes `press` the one input of `action`: its keys for a key, its inputs in that controller
    /// type's layout for a controller input. An action that had the input loses it; the names of
    /// those actions, in action order.
    std::vector<std::string> Bind(Action action, const DevicePress& press);

    bool operator==(const InputBindings&) const = default;
};

/// A key the game once named its moves by, in settings.json and in the first replay format (A, D,
/// Space, Escape, ...), with what the default bindings make that key do now: a menu key, an
/// action (W, Z, C, P and F11 did nothing in the game), and the key's name today.
struct FormerKey {
    const char* name;
    std::optional<Key> menuKey;
    std::optional<Action> action;
    const char* keyName;  // nullptr where no keyboard key went down (Back)
};
constexpr size_t kFormerKeyCount = 19;
std::span<const FormerKey> FormerKeys();
const FormerKey* FindFormerKey(std::string_view name);

}  // namespace kelp
