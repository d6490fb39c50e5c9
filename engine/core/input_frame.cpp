#include "engine/core/input_frame.h"

#include <array>

namespace kelp {
namespace {
constexpr std::array<const char*, static_cast<size_t>(Key::Count)> kNames = {
    "A", "D", "S", "W",      "Left",  "Right", "Up",  "Down", "Space", "F",
    "X", "Z", "C", "Escape", "Enter", "P",     "Tab", "F11",  "Back"};
}

std::optional<Key> KeyFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<Key>(i);
    return std::nullopt;
}

const char* KeyName(Key key) {
    auto i = static_cast<size_t>(key);
    return i < kNames.size() ? kNames[i] : "?";
}

}  // namespace kelp
