#pragma once
// A short-lived text on the HUD (points, coins, health), placed at a screen point. Its rise,
// fade and removal come from its template (an AutoDestroy, an animation).
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"
#include "game/flow/actors.h"

namespace kelp {

class UIText;

class FloatingText : public Component, public ITextPopup {
  public:
    /// The label it drives; the UIText on its own object when not set.
    Ref<UIText> floatingText;

    void Awake() override;
    /// Sets the label's colour, then its text, then its font.
    void SetText(const std::string& text, Color color, const FontRef& font) override;
    const std::string& text() const;

    static void Register(Registry& r);
};

}  // namespace kelp
