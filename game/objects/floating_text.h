#pragma once
// A short-lived text on the HUD (points, coins, health), placed at a screen point.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"

namespace kelp {

class FloatingText : public Component {
public:
    std::string text;
    Color color{};
    FontRef font;

    void SetText(const std::string& t, Color c, const FontRef& f) {
        text = t;
        color = c;
        font = f;
    }

    static void Register(Registry& r) { r.Register<FloatingText>("FloatingText"); }
};

}  // namespace kelp
