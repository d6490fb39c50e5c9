#pragma once
// Window-system events turned into the engine's input frames. Game controllers map onto the
// same keys: d-pad and left stick move (down drops; both move through a panel's buttons),
// south jumps (and presses the selected button), west strikes, north shoots, start pauses,
// east goes back on panels, back steps through buttons; the frame says whether the latest
// key came from a controller. Mouse and finger events both become pointer events, fingers
// marked as touch. Keys map onto the Key enum by
// their physical place (scancodes), so that WASD works on any keyboard layout; pointer events
// arrive in logical screen coordinates, origin top left, as InputFrame says. Bindings of keys
// to actions can be layered on top of this.
#include <bitset>
#include <map>
#include <optional>

#include "engine/core/input_frame.h"
#include "engine/render/screen_math.h"

union SDL_Event;

namespace kelp {

/// The Key at a scancode; nullopt for keys the game does not use.
std::optional<Key> KeyForScancode(int scancode);

class InputCollector {
  public:
    /// Folds one event into the frame being gathered. `box` places the logical screen in the
    /// window; `pixelRatio` is drawable pixels per window unit (high-DPI displays).
    void Handle(const SDL_Event& event, const Letterbox& box, float pixelRatio = 1);
    /// The input of one simulation frame; what follows starts from it with only keys held.
    InputFrame Take();
    const InputFrame& pending() const { return pending_; }
    /// Lets go of every held key and button (the window lost focus: their releases are lost).
    void ReleaseAll();

  private:
    enum Source { Keyboard = 0, Pad = 1 };
    /// Holds or lets go of a game key from one source; the key is held while any source holds it.
    void Set(Key k, Source from, bool on);
    void SetPadButton(int button, bool on);
    void SetPadAxis(int axis, int value);

    InputFrame pending_;
    std::bitset<static_cast<size_t>(Key::Count)> sourceHeld_[2];
    std::map<int, void*> pads_;  // open game controllers by instance id
    int axisX_ = 0, axisY_ = 0;  // the left stick, -1/0/+1
    unsigned buttons_ = 0;       // mouse buttons held, bit per button
    float lastX_ = 0, lastY_ = 0;
};

}  // namespace kelp
