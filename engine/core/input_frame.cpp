/*
 * Converts actions and menu keys to and from their names through two arrays indexed by enum value.
 */
#include "engine/core/input_frame.h"

#include <array>

namespace kelp {
namespace {

// Order must follow the enum: index 2 is both Action::Jump and "Jump". A missing name would leave
// a null pointer, which Find cannot compare.
constexpr std::array<const char*, static_cast<size_t>(Action::Count)> kActionNames = {
    "Left", "Right", "Jump", "Drop", "Strike", "Shoot", "Pause"};
constexpr std::array<const char*, static_cast<size_t>(Key::Count)> kKeyNames = {
    "Left", "Right", "Up",        "Down",   "Space", "Escape", "Enter",
    "Tab",  "Back",  "Backspace", "Delete", "Home",  "End"};

template <class E, size_t N>
std::optional<E> Find(const std::array<const char*, N>& names, std::string_view name) {
    // The match is exact, including case, and the index found becomes the enum value.
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

std::optional<Action> ActionFromName(std::string_view name) {
    return Find<Action>(kActionNames, name);
}

const char* ActionName(Action action) {
    auto i = static_cast<size_t>(action);
    // Count itself, or a larger value, yields "?" instead of reading past the array.
    return i < kActionNames.size() ? kActionNames[i] : "?";
}

std::optional<Key> KeyFromName(std::string_view name) {
    return Find<Key>(kKeyNames, name);
}

const char* KeyName(Key key) {
    auto i = static_cast<size_t>(key);
    return i < kKeyNames.size() ? kKeyNames[i] : "?";
}

}  // namespace kelp
