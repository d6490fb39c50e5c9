#include "engine/render/sdl_input.h"

#include <SDL.h>

namespace kelp {

std::optional<Key> KeyForScancode(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_A: return Key::A;
        case SDL_SCANCODE_D: return Key::D;
        case SDL_SCANCODE_S: return Key::S;
        case SDL_SCANCODE_W: return Key::W;
        case SDL_SCANCODE_LEFT: return Key::Left;
        case SDL_SCANCODE_RIGHT: return Key::Right;
        case SDL_SCANCODE_UP: return Key::Up;
        case SDL_SCANCODE_DOWN: return Key::Down;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_F: return Key::F;
        case SDL_SCANCODE_X: return Key::X;
        case SDL_SCANCODE_Z: return Key::Z;
        case SDL_SCANCODE_C: return Key::C;
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return Key::Enter;
        case SDL_SCANCODE_P: return Key::P;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_F11: return Key::F11;
        default: return std::nullopt;
    }
}

void InputCollector::Handle(const SDL_Event& e, const Letterbox& box, float pixelRatio) {
    auto point = [&](float wx, float wy) { return WindowToLogical(box, wx * pixelRatio, wy * pixelRatio); };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return;  // held keys stay held; repeats are not presses
            std::optional<Key> k = KeyForScancode(e.key.keysym.scancode);
            if (!k) return;
            if (e.type == SDL_KEYDOWN) {
                if (!pending_.Held(*k)) pending_.Press(*k);
            } else if (pending_.Held(*k)) {
                pending_.Release(*k);
            }
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;  // the finger events carry it
            Vec2 p = point(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            int id = e.button.button - 1;  // the left button is pointer 0, as a first finger
            unsigned bit = 1u << (id & 31);
            if (down) buttons_ |= bit;
            else buttons_ &= ~bit;
            pending_.pointer.push_back({down ? PointerEvent::Type::Down : PointerEvent::Type::Up,
                                        id, p.x, p.y});
            return;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            Vec2 p = point(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            lastX_ = p.x;
            lastY_ = p.y;
            // One move per frame is enough: the latest replaces an earlier one.
            if (!pending_.pointer.empty() && pending_.pointer.back().type == PointerEvent::Type::Move &&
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
            if (SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID)) SDL_GetWindowSize(w, &ww, &wh);
            Vec2 p = point(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
            PointerEvent::Type t = e.type == SDL_FINGERDOWN ? PointerEvent::Type::Down
                                   : e.type == SDL_FINGERUP ? PointerEvent::Type::Up
                                                            : PointerEvent::Type::Move;
            pending_.pointer.push_back({t, 10 + static_cast<int>(e.tfinger.fingerId % 1000), p.x, p.y});
            return;
        }
        default:
            return;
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
    for (int b = 0; b < 32; ++b)
        if (buttons_ & (1u << b)) pending_.pointer.push_back({PointerEvent::Type::Up, b, lastX_, lastY_});
    buttons_ = 0;
}

}  // namespace kelp
