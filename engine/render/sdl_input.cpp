#include "engine/render/sdl_input.h"

#include <SDL.h>

namespace kelp {

std::optional<Key> KeyForScancode(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_A:
            return Key::A;
        case SDL_SCANCODE_D:
            return Key::D;
        case SDL_SCANCODE_S:
            return Key::S;
        case SDL_SCANCODE_W:
            return Key::W;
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
        case SDL_SCANCODE_F:
            return Key::F;
        case SDL_SCANCODE_X:
            return Key::X;
        case SDL_SCANCODE_Z:
            return Key::Z;
        case SDL_SCANCODE_C:
            return Key::C;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_P:
            return Key::P;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_F11:
            return Key::F11;
        default:
            return std::nullopt;
    }
}

void InputCollector::Handle(const SDL_Event& e, const Letterbox& box, float pixelRatio) {
    auto point = [&](float wx, float wy) {
        return WindowToLogical(box, wx * pixelRatio, wy * pixelRatio);
    };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return;  // held keys stay held; repeats are not presses
            std::optional<Key> k = KeyForScancode(e.key.keysym.scancode);
            if (k) Set(*k, Keyboard, e.type == SDL_KEYDOWN);
            return;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
                pending_.controller = true;  // a controller just plugged in is the likely one
            }
            return;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(e.cdevice.which);
            if (it == pads_.end()) return;
            SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
            pads_.erase(it);
            if (pads_.empty()) {
                for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i)
                    if (sourceHeld_[Pad][i]) Set(static_cast<Key>(i), Pad, false);
                pending_.controller = false;
            }
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            SetPadButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
            return;
        case SDL_CONTROLLERAXISMOTION:
            SetPadAxis(e.caxis.axis, e.caxis.value);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;  // the finger events carry it
            Vec2 p = point(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            int id = e.button.button - 1;  // the left button is pointer 0, as a first finger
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
            lastX_ = p.x;
            lastY_ = p.y;
            // One move per frame is enough: the latest replaces an earlier one.
            if (!pending_.pointer.empty() &&
                pending_.pointer.back().type == PointerEvent::Type::Move &&
                pending_.pointer.back().id == 0) {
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
            if (SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID))
                SDL_GetWindowSize(w, &ww, &wh);
            Vec2 p =
                point(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
            PointerEvent::Type t = e.type == SDL_FINGERDOWN ? PointerEvent::Type::Down
                                   : e.type == SDL_FINGERUP ? PointerEvent::Type::Up
                                                            : PointerEvent::Type::Move;
            pending_.pointer.push_back(
                {t, 10 + static_cast<int>(e.tfinger.fingerId % 1000), p.x, p.y, true});
            return;
        }
        default:
            return;
    }
}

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

void InputCollector::SetPadButton(int button, bool on) {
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
            Set(Key::S, Pad, on);     // drop through one-way platforms
            Set(Key::Down, Pad, on);  // and move down a menu
            break;
        case SDL_CONTROLLER_BUTTON_A:
            Set(Key::Space, Pad, on);  // jump
            Set(Key::Enter, Pad, on);  // and click the selected button
            break;
        case SDL_CONTROLLER_BUTTON_B:
            Set(Key::Back, Pad, on);  // back on panels
            break;
        case SDL_CONTROLLER_BUTTON_X:
            Set(Key::X, Pad, on);
            break;
        case SDL_CONTROLLER_BUTTON_Y:
            Set(Key::F, Pad, on);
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

void InputCollector::SetPadAxis(int axis, int value) {
    constexpr int kDeadZone = 16384;  // half way: a resting stick never moves the hero
    int dir = value < -kDeadZone ? -1 : value > kDeadZone ? 1 : 0;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX && dir != axisX_) {
        axisX_ = dir;
        Set(Key::Left, Pad, dir < 0);
        Set(Key::Right, Pad, dir > 0);
    } else if (axis == SDL_CONTROLLER_AXIS_LEFTY && dir != axisY_) {
        axisY_ = dir;
        Set(Key::W, Pad, dir < 0);  // up a menu (W does nothing in play: up is no jump here)
        Set(Key::S, Pad, dir > 0);  // drop, and down a menu
    }
}

InputFrame InputCollector::Take() {
    InputFrame out = pending_;
    pending_ = pending_.Next();
    return out;
}

void InputCollector::ReleaseAll() {
    for (std::size_t i = 0; i < static_cast<std::size_t>(Key::Count); ++i)
        if (pending_.held[i]) pending_.Release(static_cast<Key>(i));
    sourceHeld_[Keyboard].reset();
    sourceHeld_[Pad].reset();
    axisX_ = axisY_ = 0;
    for (int b = 0; b < 32; ++b)
        if (buttons_ & (1u << b))
            pending_.pointer.push_back({PointerEvent::Type::Up, b, lastX_, lastY_});
    buttons_ = 0;
}

}  // namespace kelp
