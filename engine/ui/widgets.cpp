/*
 * Turns panels, images and texts into screen-space draw items. Each Draw works out its rectangle
 * through ScreenRectOf on the spot and keeps nothing between calls, so a moved parent or changed
 * field shows in the next list. Items of one component share its order value and are added back to
 * front. A panel whose object also carries a UIButton lets that button decide its fill and
 * selection frame.
 */
#include "engine/ui/widgets.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_rect.h"

namespace kelp {

void UIPanel::Draw(DrawList& out) const {
    ScreenRect r = ScreenRectOf(gameObject());
    Color fill = color;
    // The button is optional: without one the panel's own colour stands and no selection frame is
    // drawn.
    const UIButton* button = gameObject().GetComponent<UIButton>();
    if (button) fill = button->CurrentFill(color);
    DrawItem box;
    box.kind = DrawItem::Kind::Rect;
    box.screenSpace = true;
    box.order = order;
    box.position = {r.x, r.y};
    box.size = {r.w, r.h};
    box.color = fill;
    // A fully transparent fill adds no item, but the box is kept, as the outline and selection
    // frame below reuse it.
    if (fill.a > 0) out.Add(box);
    if (sprite) {
        DrawItem s;
        s.kind = DrawItem::Kind::Sprite;
        s.screenSpace = true;
        s.order = order;
        s.sprite = sprite;
        s.position = r.center();
        // Scale is rectangle size over sprite size, per axis, so the sprite is stretched to fill:
        // 32 wide in a 96 wide panel gives 3. A zero-sized sprite gets 1 instead of a division by
        // zero.
        s.scale = {sprite->width ? r.w / sprite->width : 1,
                   sprite->height ? r.h / sprite->height : 1};
        out.Add(s);
    }
    if (outline.a > 0) {
        box.filled = false;
        box.color = outline;
        out.Add(box);
    }
    if (button && button->selected() && button->interactable && button->selectedFrame.a > 0) {
        // Two pixels just outside the button: the selection reads even where fills look alike.
        box.filled = false;
        box.color = button->selectedFrame;
        for (float grow : {1.0f, 2.0f}) {
            // The corner moves out by grow and the size gains twice that, keeping the frame
            // centred: a 100 x 20 button at (10, 10) gets 102 x 22 at (9, 9), then 104 x 24 at (8,
            // 8).
            box.position = {r.x - grow, r.y - grow};
            box.size = {r.w + 2 * grow, r.h + 2 * grow};
            out.Add(box);
        }
    }
}

void UIImage::Draw(DrawList& out) const {
    if (!sprite) return;
    ScreenRect r = ScreenRectOf(gameObject());
    DrawItem s;
    s.kind = DrawItem::Kind::Sprite;
    s.screenSpace = true;
    s.order = order;
    s.sprite = sprite;
    s.color = color;
    s.position = r.center();
    float sx = sprite->width ? r.w / sprite->width : 1,
          sy = sprite->height ? r.h / sprite->height : 1;
    // The smaller scale fits the whole picture inside: a 32 x 32 sprite in 100 x 20 has 3.125 and
    // 0.625, so it is drawn 20 x 20 in the centre.
    if (preserveAspect) sx = sy = std::min(sx, sy);
    s.scale = {sx, sy};
    s.rotation = transform().rotation();  // a turning wheel turns its picture
    out.Add(s);
}

void UIText::Draw(DrawList& out) const {
    if (text.empty()) return;
    ScreenRect r = ScreenRectOf(gameObject());
    // The anchor is the middle of the rectangle's height, at its left edge, centre or right;
    // lines broken by '\n' stack around it, the first on top.
    float x = align == TextAlign::Left    ? r.x
              : align == TextAlign::Right ? r.x + r.w
                                          : r.x + r.w / 2;
    std::vector<std::string_view> lines;
    for (std::string_view rest = text;;) {
        const std::size_t nl = rest.find('\n');
        // Without a newline nl is npos, and substr takes all that is left. A trailing newline
        // therefore gives a last empty line, which still counts towards the height.
        lines.push_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    const float lineHeight = fontSize * 1.15f;
    // With fontSize 20 the line height is 23, so three lines sit at +23, 0 and -23 from the
    // middle; a single line sits exactly on it.
    const float top = r.y + r.h / 2 + lineHeight * float(lines.size() - 1) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        DrawItem t;
        t.kind = DrawItem::Kind::Text;
        t.screenSpace = true;
        t.order = order;
        t.text = std::string(lines[i]);
        t.font = font;
        t.fontSize = fontSize;
        t.align = align;
        t.position = {x, top - lineHeight * float(i)};
        if (shadow) {
            DrawItem s = t;
            // The shadow's alpha follows the text's, so both fade together: 0.5 gives 0.3.
            s.color = {0, 0, 0, 0.6f * color.a};
            s.position = {x + 1, t.position.y - 1};
            out.Add(s);
        }
        t.color = color;
        out.Add(t);
    }
}

UIText* TextOf(GameObject& object) {
    // A child named "Text" that has no UIText falls through to the object's own, so the result may
    // still be null.
    if (GameObject* child = object.FindChild("Text"))
        if (auto* t = child->GetComponent<UIText>()) return t;
    return object.GetComponent<UIText>();
}

void UIPanel::Register(Registry& r) {
    r.Register<UIPanel>("UIPanel")
        .field("color", &UIPanel::color)
        .field("outline", &UIPanel::outline)
        .field("sprite", &UIPanel::sprite)
        .field("order", &UIPanel::order);
}

void UIImage::Register(Registry& r) {
    r.Register<UIImage>("UIImage")
        .field("sprite", &UIImage::sprite)
        .field("color", &UIImage::color)
        .field("preserveAspect", &UIImage::preserveAspect)
        .field("order", &UIImage::order);
}

void UIText::Register(Registry& r) {
    r.Register<UIText>("UIText")
        .field("text", &UIText::text)
        .field("font", &UIText::font)
        .field("fontSize", &UIText::fontSize)
        .field("color", &UIText::color)
        .enumField("align", &UIText::align, {"Left", "Center", "Right"})
        .field("shadow", &UIText::shadow)
        .field("order", &UIText::order);
}

}  // namespace kelp
