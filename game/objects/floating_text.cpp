/*
 * Puts a colour, a string and optionally a font into a UI label that is looked up when the object
 * awakes.
 */
#include "game/objects/floating_text.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/widgets.h"

namespace kelp {

void FloatingText::Awake() {
    if (!floatingText) floatingText = gameObject().GetComponent<UIText>();
}

void FloatingText::SetText(const std::string& text, Color color, const FontRef& font) {
    UIText* t = floatingText.get();
    if (!t) {
        log::Error("Level data error: floating text \"{}\" has no label", gameObject().name);
        return;
    }
    t->color = color;
    t->text = text;
    // An empty font leaves the label's own in place.
    if (font) t->font = font;
}

// The static empty string outlives the call, so the returned reference stays valid when there is
// no label.
const std::string& FloatingText::text() const {
    static const std::string none;
    return floatingText ? floatingText->text : none;
}

void FloatingText::Register(Registry& r) {
    r.Register<FloatingText>("FloatingText").field("floatingText", &FloatingText::floatingText);
}

}  // namespace kelp
