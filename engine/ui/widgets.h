#pragma once
// The UI's visible parts: panels (a coloured box, optionally a sprite), images and texts.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/draw_list.h"
#include "engine/render/sprite.h"

namespace kelp {

/// A filled box with an optional outline and sprite, the background of panels and buttons.
class UIPanel : public Component, public Drawable {
  public:
    Color color{0.1f, 0.1f, 0.2f, 0.85f};
    Color outline{0, 0, 0, 0};
    SpriteRef sprite;
    int order = 0;
    void Draw(DrawList& out) const override;
    static void Register(Registry& r);
};

class UIImage : public Component, public Drawable {
  public:
    SpriteRef sprite;
    Color color{};
    bool preserveAspect = true;
    int order = 0;
    void Draw(DrawList& out) const override;
    static void Register(Registry& r);
};

class UIText : public Component, public Drawable {
  public:
    std::string text;
    FontRef font;
    float fontSize = 12;
    Color color{};
    TextAlign align = TextAlign::Center;
    /// A dark copy one pixel down and right, so that text reads on any background.
    bool shadow = true;
    int order = 0;
    void Draw(DrawList& out) const override;
    static void Register(Registry& r);
};

/// The text of a child named "Text" (as buttons carry it), or of the object itself.
UIText* TextOf(GameObject& object);

}  // namespace kelp
