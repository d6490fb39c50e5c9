#pragma once
// The names of physical inputs, as settings.json, replays and the options panel write them:
// keyboard keys by their place (key codes are USB HID usages, the numbers SDL calls scancodes,
// named as SDL names them: "A", "Space", "Left Shift", "Keypad 4"), controller inputs as SDL's
// game controller mappings name them ("a" is the south face button whatever is printed on it,
// "dpleft", "start"; stick halves "leftx-"/"leftx+" and the triggers are inputs of their own), and
// controller types, each of which keeps a layout of its own.
#include <optional>
#include <string>
#include <string_view>

namespace kelp {

/// Key codes run from 0 to kKeyCodes - 1; not all of them have names.
constexpr int kKeyCodes = 512;
/// "" for a code without a name.
std::string_view KeyCodeName(int code);
/// The code of a key name, in any case ("space" is Space); "Enter" is taken for Return, as this
/// game once called it. nullopt for a name no key has.
std::optional<int> KeyCodeFromName(std::string_view name);

/// Controller inputs: SDL's buttons first (same numbers), then the stick halves, then the two
/// triggers.
constexpr int kControllerButtons = 21;
constexpr int kFirstStickInput = kControllerButtons;  // leftx-, leftx+, lefty-, ... righty+
constexpr int kFirstTriggerInput = kFirstStickInput + 8;
constexpr int kControllerInputs = kFirstTriggerInput + 2;
/// The input a stick axis (0 left x, 1 left y, 2 right x, 3 right y) pushed one way makes.
constexpr int StickInput(int axis, bool positive) {
    return kFirstStickInput + axis * 2 + (positive ? 1 : 0);
}
std::string_view ControllerInputName(int input);
std::optional<int> ControllerInputFromName(std::string_view name);
/// A short name for screens ("A", "D-left", "LS-right", "LT").
std::string_view ControllerInputLabel(int input);

/// Controller types in SDL's order; an unknown or newer type is type 0.
constexpr int kControllerTypes = 14;
std::string_view ControllerTypeName(int type);
/// The type of a name, exactly as ControllerTypeName spells it.
std::optional<int> ControllerTypeFromName(std::string_view name);

}  // namespace kelp
