/*
 * Gathers SDL events into one pending InputFrame, which Take hands out and replaces with its
 * successor. Handle sends key and controller input down two paths: by number to actions_, and
 * through Set to the fixed Key values. Set merges keyboard and controller, so that a Key held by
 * both is one press. Pointer events become logical screen points and are queued in order, while
 * text is taken only when SetTextInput has switched it on. ReleaseAll ends whatever is held
 * without waiting for the matching events.
 */
#include "engine/render/sdl_input.h"

#include <SDL.h>

namespace kelp {

// SetPadButton passes SDL's button numbers on unchanged as input numbers, so the build stops if
// the two counts differ.
static_assert(SDL_CONTROLLER_BUTTON_MAX == kControllerButtons,
              "the controller inputs start with SDL's buttons");

// Scancodes name the place of a key rather than its letter, so the keyboard layout does not matter
// here. Keys without a fixed meaning give nothing, but Handle still reports them to actions_.
std::optional<Key> KeyForScancode(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        default:
            return std::nullopt;
    }
}

void InputCollector::Handle(const SDL_Event& e, const Letterbox& box, float pixelRatio) {
    auto point = [&](float wx, float wy) {
        // The box is in output pixels, so window coordinates are scaled first: with a pixelRatio
        // of 2, x = 100 becomes 200 before the box is taken off.
        return WindowToLogical(box, wx * pixelRatio, wy * pixelRatio);
    };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return;  // held keys stay held; repeats are not presses
            const bool down = e.type == SDL_KEYDOWN;
            // KMOD_GUI is the Command key on a Mac, so both Ctrl+V and Command+V paste.
            const bool command = (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
            if (down && textInput_ && command && e.key.keysym.scancode == SDL_SCANCODE_V) {
                if (char* clip = SDL_GetClipboardText()) {
                    // A second paste before the next Take replaces the first. SDL hands over the
                    // clipboard string, which has to go back through SDL_free.
                    pending_.paste.clear();
                    AppendBoundedText(pending_.paste, clip);
                    SDL_free(clip);
                }
            }
            // Any key press makes the keyboard the device in use, whether or not the key is bound.
            if (down) pending_.controller = false;
            actions_.Key(e.key.keysym.scancode, down, pending_);
            if (std::optional<Key> k = KeyForScancode(e.key.keysym.scancode))
                Set(*k, Keyboard, down);
            return;
        }
        case SDL_TEXTINPUT:
            // Appended, because several text events can arrive before one Take.
            if (textInput_) AppendBoundedText(pending_.text, e.text.text);
            return;
        case SDL_TEXTEDITING:
            // A long composition comes in pieces, each saying where it starts.
            if (!textInput_) return;
            // A start of 0 begins the composition anew, so an event with start 0 and empty text
            // clears it.
            if (e.edit.start <= 0) pending_.composition.clear();
            AppendBoundedText(pending_.composition, e.edit.text);
            return;
        case SDL_CONTROLLERDEVICEADDED: {
            // For this event `which` is a device index, while the later events carry the instance
            // id. The map is therefore keyed by the instance id asked for here.
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
                pads_[id] = c;
                actions_.ControllerAdded(id, SDL_GameControllerGetType(c));
                pending_.controller = true;  // a controller just plugged in is the likely one
            }
            return;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(e.cdevice.which);
            // Only controllers that were opened here have anything to close or release.
            if (it == pads_.end()) return;
            SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
            pads_.erase(it);
            axes_.erase(e.cdevice.which);
            actions_.ControllerRemoved(e.cdevice.which, pending_);
            // Once the last controller is gone no button-up can arrive, so the Keys still held
            // from that side are released here.
            if (pads_.empty()) {
                for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i)
                    if (sourceHeld_[Pad][i]) Set(static_cast<Key>(i), Pad, false);
                pending_.controller = false;
            }
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            SetPadButton(e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
            return;
        case SDL_CONTROLLERAXISMOTION:
            SetPadAxis(e.caxis.which, e.caxis.axis, e.caxis.value);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;  // the finger events carry it
            Vec2 p = point(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            int id = e.button.button - 1;  // the left button is pointer 0, as a first finger
            // The held buttons are kept as bits, so that ReleaseAll knows which ones still need an
            // Up. The mask keeps the shift below 32.
            unsigned bit = 1u << (id & 31);
            if (down)
                buttons_ |= bit;
            else
                buttons_ &= ~bit;
            pending_.pointer.push_back(
                {down ? PointerEvent::Type::Down : PointerEvent::Type::Up, id, p.x, p.y});
            return;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            Vec2 p = point(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            // Kept for ReleaseAll, which has no event of its own to take a position from.
            lastX_ = p.x;
            lastY_ = p.y;
            // One move per frame is enough: the latest replaces an earlier one.
            if (!pending_.pointer.empty() &&
                pending_.pointer.back().type == PointerEvent::Type::Move &&
                pending_.pointer.back().id == 0) {
                // Only the last entry is ever overwritten, so a move never slips past a Down or Up
                // queued before it.
                pending_.pointer.back().x = p.x;
                pending_.pointer.back().y = p.y;
            } else {
                pending_.pointer.push_back({PointerEvent::Type::Move, 0, p.x, p.y});
            }
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // Fingers come normalised to the window; ids after the mouse buttons.
            int ww = 0, wh = 0;
            // Finger positions run from 0 to 1, so the window's size is needed: 0.5 in a window
            // 960 wide is 480 before point() converts it.
            if (SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID))
                SDL_GetWindowSize(w, &ww, &wh);
            Vec2 p =
                point(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
            PointerEvent::Type t = e.type == SDL_FINGERDOWN ? PointerEvent::Type::Down
                                   : e.type == SDL_FINGERUP ? PointerEvent::Type::Up
                                                            : PointerEvent::Type::Move;
            // Ids from 10 up keep fingers apart from the usual mouse buttons: finger 1003 becomes
            // pointer 13. The last value marks the event as touch.
            pending_.pointer.push_back(
                {t, 10 + static_cast<int>(e.tfinger.fingerId % 1000), p.x, p.y, true});
            return;
        }
        default:
            return;
    }
}

// Compares the merged state before and after the change and reports only a difference. With the
// Left arrow held, pressing Left on the D-pad sends no second press, and letting go of one of them
// sends no release while the other is down.
void InputCollector::Set(Key k, Source from, bool on) {
    size_t i = static_cast<size_t>(k);
    bool before = sourceHeld_[Keyboard][i] || sourceHeld_[Pad][i];
    sourceHeld_[from][i] = on;
    bool after = sourceHeld_[Keyboard][i] || sourceHeld_[Pad][i];
    if (!before && after) {
        pending_.Press(k);
        pending_.controller = from == Pad;
    } else if (before && !after)
        pending_.Release(k);
}

void InputCollector::SetPadButton(int pad, int button, bool on) {
    if (on) pending_.controller = true;  // whether or not the button is bound
    // One button can act twice: by number for actions_, and as a fixed Key through the switch
    // below. The range check keeps numbers outside SDL's buttons from being taken for other
    // inputs.
    if (button >= 0 && button < kControllerButtons)
        actions_.ControllerInput(pad, button, on, pending_);
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            Set(Key::Left, Pad, on);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            Set(Key::Right, Pad, on);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            Set(Key::Up, Pad, on);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            Set(Key::Down, Pad, on);
            break;
        case SDL_CONTROLLER_BUTTON_A:
            Set(Key::Enter, Pad, on);  // clicks the selected button
            break;
        case SDL_CONTROLLER_BUTTON_B:
            Set(Key::Back, Pad, on);  // back on panels
            break;
        case SDL_CONTROLLER_BUTTON_START:
            Set(Key::Escape, Pad, on);
            break;
        case SDL_CONTROLLER_BUTTON_BACK:
            Set(Key::Tab, Pad, on);
            break;
        default:
            break;
    }
}

// Reduces an analogue axis to -1, 0 or 1 and acts only when that changes, since a moving stick
// sends a stream of events. A value of 20000 is a press, 25000 after it does nothing, and 10000 is
// the release.
void InputCollector::SetPadAxis(int pad, int axis, int value) {
    static_assert(SDL_CONTROLLER_AXIS_MAX == 6, "four stick axes and two triggers");
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return;
    constexpr int kDeadZone = 16384;  // half way: a resting stick never moves the hero
    int dir = value < -kDeadZone ? -1 : value > kDeadZone ? 1 : 0;
    int& was = axes_[pad][static_cast<size_t>(axis)];
    if (dir == was) return;
    if (dir != 0) pending_.controller = true;
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        // A trigger rests at 0 and goes to 32767: pulled half way is a press.
        int input = kFirstTriggerInput + (axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? 1 : 0);
        actions_.ControllerInput(pad, input, dir > 0, pending_);
    } else {
        // A stick can cross from one side to the other between two events, so the old direction is
        // released before the new one is pressed. Going from 1 to -1 sends both.
        if (was != 0) actions_.ControllerInput(pad, StickInput(axis, was > 0), false, pending_);
        if (dir != 0) actions_.ControllerInput(pad, StickInput(axis, dir > 0), true, pending_);
    }
    // `was` refers to the entry in axes_, so this is what the next event is compared with.
    was = dir;
    // Only the left stick doubles as the direction Keys; the right stick and the triggers reach
    // actions_ alone.
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
        Set(Key::Left, Pad, dir < 0);
        Set(Key::Right, Pad, dir > 0);
    } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
        // SDL's vertical stick axis grows downwards, so a negative value means Up.
        Set(Key::Up, Pad, dir < 0);  // through a panel's buttons
        Set(Key::Down, Pad, dir > 0);
    }
}

// Adds as much of the text as kMaxTextBytes leaves room for and drops the rest, without splitting
// a UTF-8 character. Null counts as empty text.
void AppendBoundedText(std::string& to, const char* text) {
    std::string_view add = text ? text : "";
    if (to.size() + add.size() > kMaxTextBytes) {
        // The min keeps the unsigned subtraction from wrapping when `to` is already over the
        // limit. With 2 bytes left and a three-byte character next, n goes from 2 to 0 in the loop
        // below and nothing is added.
        std::size_t n = kMaxTextBytes - std::min(to.size(), kMaxTextBytes);
        // Back to the start of a character (continuation bytes are 10xxxxxx).
        while (n > 0 && n < add.size() && (static_cast<unsigned char>(add[n]) & 0xC0) == 0x80) --n;
        add = add.substr(0, n);
    }
    to += add;
}

void InputCollector::SetTextInput(bool on) {
    if (textInput_ == on) return;
    textInput_ = on;
    if (!on) pending_.composition.clear();  // what was being composed is dropped with the field
}

InputFrame InputCollector::Take() {
    InputFrame out = pending_;
    // The next frame is built from the old one rather than started empty, because held keys stay
    // held across frames.
    pending_ = pending_.Next();
    return out;
}

// The releases go into the pending frame, so the next Take delivers them.
void InputCollector::ReleaseAll() {
    for (std::size_t i = 0; i < static_cast<std::size_t>(Key::Count); ++i)
        if (pending_.held[i]) pending_.Release(static_cast<Key>(i));
    // Without this Set would still see the Keys as held and swallow the next press.
    sourceHeld_[Keyboard].reset();
    sourceHeld_[Pad].reset();
    actions_.ReleaseAll(pending_);
    // A stick still pushed past half way counts as a new press at its next event.
    axes_.clear();
    // Each mouse button still down gets an Up at the position of the last mouse move, so that
    // every Down is matched.
    for (int b = 0; b < 32; ++b)
        if (buttons_ & (1u << b))
            pending_.pointer.push_back({PointerEvent::Type::Up, b, lastX_, lastY_});
    buttons_ = 0;
}

}  // namespace kelp
