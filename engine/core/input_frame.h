#pragma once
// All input of one simulation frame. Components read this, never the window system, so that a
// recorded list of frames replays exactly.
//
// The game's moves are actions; the player's bindings say which keys and controller inputs do
// them (the window applies the bindings as it gathers the frame), so a frame, and a replay, means
// the same whatever the bindings. The menus read a few keys by their place instead, which are
// never rebound.
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelp {

/// What the player does in the game.
enum class Action : uint8_t { Left, Right, Jump, Drop, Strike, Shoot, Pause, Count };

/// "Left", "Jump", ... ; nullopt for an unknown name.
std::optional<Action> ActionFromName(std::string_view name);
const char* ActionName(Action action);

/// The keys the menus read, by their place on the keyboard (the window folds a controller's d-pad
/// and face buttons onto them too).
enum class Key : uint8_t {
    Left,
    Right,
    Up,
    Down,
    Space,
    Escape,
    Enter,
    Tab,
    /// The game controller's east button: back on panels, nothing in play.
    Back,
    // Editing keys of text fields.
    Backspace,
    Delete,
    Home,
    End,
    Count
};

/// "Left", "Enter", ... ; nullopt for an unknown name.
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

/// A keyboard key or controller input that went down this frame, by name (see device_names.h):
/// what a rebinding waits for. `controller` is empty for the keyboard, else the controller's type.
struct DevicePress {
    std::string controller;
    std::string name;
    bool operator==(const DevicePress&) const = default;
};

/// At most this many presses are noted in one frame (more in 1/60 s are no player's).
constexpr size_t kMaxPressesPerFrame = 32;
/// At most this many bytes of typed text, composition or paste in one frame (the window cuts a
/// longer paste at a character's end).
constexpr size_t kMaxTextBytes = 2000;

struct InputFrame {
    std::bitset<static_cast<size_t>(Key::Count)> held, pressed, released;
    std::bitset<static_cast<size_t>(Action::Count)> actionHeld, actionPressed, actionReleased;
    std::vector<DevicePress> presses;  // in the order they happened
    std::vector<PointerEvent> pointer;
    /// Text typed this frame, committed (UTF-8, in the order typed); the window gathers it only
    /// while a text field has the keyboard.
    std::string text;
    /// What an input method is composing (not yet typed); empty when it composes nothing. It
    /// lasts from frame to frame, like a held key, until the method commits or drops it.
    std::string composition;
    /// The clipboard's text, when Ctrl+V went down this frame.
    std::string paste;
    /// The latest key input came from a game controller, not the keyboard (the help on screen
    /// follows the device in use). It changes nothing in play, so replays do not carry it.
    bool controller = false;

    bool Held(Key k) const { return held[static_cast<size_t>(k)]; }
    bool Pressed(Key k) const { return pressed[static_cast<size_t>(k)]; }
    bool Released(Key k) const { return released[static_cast<size_t>(k)]; }
    bool Held(Action a) const { return actionHeld[static_cast<size_t>(a)]; }
    bool Pressed(Action a) const { return actionPressed[static_cast<size_t>(a)]; }
    bool Released(Action a) const { return actionReleased[static_cast<size_t>(a)]; }
    /// Marks the key down this frame (pressed if it was not held before).
    void Press(Key k) {
        pressed[static_cast<size_t>(k)] = true;
        held[static_cast<size_t>(k)] = true;
    }
    void Release(Key k) {
        released[static_cast<size_t>(k)] = true;
        held[static_cast<size_t>(k)] = false;
    }
    void Press(Action a) {
        actionPressed[static_cast<size_t>(a)] = true;
        actionHeld[static_cast<size_t>(a)] = true;
    }
    void Release(Action a) {
        actionReleased[static_cast<size_t>(a)] = true;
        actionHeld[static_cast<size_t>(a)] = false;
    }
    /// Whether any key or action was pressed this frame.
    bool AnyPressed() const { return pressed.any() || actionPressed.any(); }
    /// The frame that follows with nothing new: keys and actions stay held, the rest clears.
    InputFrame Next() const {
        InputFrame f;
        f.held = held;
        f.controller = controller;
        f.actionHeld = actionHeld;
        f.composition = composition;
        return f;
    }
    bool operator==(const InputFrame&) const = default;
};

}  // namespace kelp
