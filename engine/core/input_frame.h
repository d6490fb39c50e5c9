#pragma once
// All input of one simulation frame. Components read this, never the window system, so that a
// recorded list of frames replays exactly.
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelp {

enum class Key : uint8_t {
    A,
    D,
    S,
    W,
    Left,
    Right,
    Up,
    Down,
    Space,
    F,
    X,
    Z,
    C,
    Escape,
    Enter,
    P,
    Tab,
    F11,
    /// The game controller's east button: back on panels, nothing in play.
    Back,
    Count
};

/// "A", "Space", "Left", ... ; nullopt for an unknown name.
std::optional<Key> KeyFromName(std::string_view name);
const char* KeyName(Key key);

struct PointerEvent {
    enum class Type : uint8_t { Down, Up, Move };
    Type type = Type::Down;
    int id = 0;          // finger or mouse button
    float x = 0, y = 0;  // logical screen coordinates, origin top left
    /// A finger on a touch screen rather than a mouse: only touch shows the on-screen pad.
    bool touch = false;
    bool operator==(const PointerEvent&) const = default;
};

struct InputFrame {
    std::bitset<static_cast<size_t>(Key::Count)> held, pressed, released;
    std::vector<PointerEvent> pointer;
    /// The latest key input came from a game controller, not the keyboard (the help on screen
    /// follows the device in use). It changes nothing in play, so replays do not carry it.
    bool controller = false;

    bool Held(Key k) const { return held[static_cast<size_t>(k)]; }
    bool Pressed(Key k) const { return pressed[static_cast<size_t>(k)]; }
    bool Released(Key k) const { return released[static_cast<size_t>(k)]; }
    /// Marks the key down this frame (pressed if it was not held before).
    void Press(Key k) {
        pressed[static_cast<size_t>(k)] = true;
        held[static_cast<size_t>(k)] = true;
    }
    void Release(Key k) {
        released[static_cast<size_t>(k)] = true;
        held[static_cast<size_t>(k)] = false;
    }
    /// The frame that follows with nothing new: keys stay held, presses and releases clear.
    InputFrame Next() const {
        InputFrame f;
        f.held = held;
        f.controller = controller;
        return f;
    }
    bool operator==(const InputFrame&) const = default;
};

}  // namespace kelp
