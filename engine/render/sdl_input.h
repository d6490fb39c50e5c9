#pragma once
// Window-system events turned into the engine's input frames. Keys are taken by their physical
// place (scancodes), so that WASD works on any keyboard layout. Every key and every controller
// input goes through the bindings to the game's actions (ActionMapper, by SDL's names for keys and
// controller inputs, a layout per controller type). A few keys also drive the menus by their
// place and are never rebound: the arrows, Space, Escape, Enter and Tab, and on a controller the
// d-pad and left stick (arrows), south (Enter), east (Back), start (Escape) and back (Tab); the
// frame says whether the latest key came from a controller. Mouse and finger events both become
// pointer events, fingers marked as touch. Pointer events arrive in logical screen coordinates,
// origin top left, as InputFrame says. While text input is on (a text field has the keyboard)
// the frame also gathers the text typed, what an input method composes, and the clipboard's
// text on Ctrl+V; otherwise none of those.
#include <array>
#include <bitset>
#include <map>
#include <optional>
#include <string>

#include "engine/core/action_mapper.h"
#include "engine/core/input_frame.h"
#include "engine/render/screen_math.h"

union SDL_Event;

namespace kelp {

/// The menu key at a scancode; nullopt for the other keys.
std::optional<Key> KeyForScancode(int scancode);

class InputCollector {
  public:
    /// The bindings the frames follow from now on (nothing to do when they have not changed).
    void SetBindings(const InputBindings& bindings) { actions_.SetBindings(bindings, pending_); }
    /// Folds one event into the frame being gathered. `box` places the logical screen in the
    /// window; `pixelRatio` is drawable pixels per window unit (high-DPI displays).
    void Handle(const SDL_Event& event, const Letterbox& box, float pixelRatio = 1);
    /// The input of one simulation frame; what follows starts from it with only keys held.
    InputFrame Take();
    const InputFrame& pending() const { return pending_; }
    /// Lets go of every held key and button (the window lost focus: their releases are lost).
    void ReleaseAll();
    /// Whether text, composition and paste are gathered (the window's text input runs).
    void SetTextInput(bool on);
    bool textInput() const { return textInput_; }

  private:
    enum Source { Keyboard = 0, Pad = 1 };
    /// Holds or lets go of a menu key from one source; the key is held while any source holds it.
    void Set(Key k, Source from, bool on);
    void SetPadButton(int pad, int button, bool on);
    void SetPadAxis(int pad, int axis, int value);

    InputFrame pending_;
    ActionMapper actions_;
    std::bitset<static_cast<size_t>(Key::Count)> sourceHeld_[2];
    std::map<int, void*> pads_;               // open game controllers by instance id
    std::map<int, std::array<int, 6>> axes_;  // per controller and axis: -1, 0 or +1
    unsigned buttons_ = 0;                    // mouse buttons held, bit per button
    float lastX_ = 0, lastY_ = 0;
    bool textInput_ = false;
};

/// `text` appended to `to`, cut at a character's end where `to` would pass kMaxTextBytes.
void AppendBoundedText(std::string& to, const char* text);

}  // namespace kelp
