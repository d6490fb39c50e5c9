#include "engine/ui/button.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

bool FieldCodec<ButtonBinding>::Read(const json& j, ButtonBinding& out, FieldContext& ctx,
                                     std::string& err) {
    if (!j.is_object() || !j.contains("op") || !j["op"].is_string()) {
        err = "a click binding is {\"target\": object name, \"op\": operation name}";
        return false;
    }
    out.op = j["op"].get<std::string>();
    if (!j.contains("target")) {
        err = "a click binding needs a \"target\"";
        return false;
    }
    return FieldCodec<Ref<GameObject>>::Read(j["target"], out.target, ctx, err);
}

void UIButton::Run(const std::vector<ButtonBinding>& bindings, const char* what) {
    std::vector<ButtonBinding> copy = bindings;  // a handler may change the list
    for (const ButtonBinding& b : copy) {
        GameObject* t = b.target.get();
        if (!t) {
            log::Error("Button \"{}\": the {} target of \"{}\" is gone", gameObject().name, what,
                       b.op);
            continue;
        }
        if (t->SendMessage(b.op) == 0)
            log::Error("Button \"{}\": \"{}\" has no operation \"{}\"", gameObject().name, t->name,
                       b.op);
    }
}

void UIButton::Click() {
    if (!interactable || !isActiveAndEnabled()) return;
    Run(onClick, "click");
    // A copy: a handler may add or drop handlers.
    auto listeners = listeners_;
    for (auto& l : listeners) l();
}

void UIButton::Press() {
    if (interactable && isActiveAndEnabled()) Run(onPress, "press");
}

void UIButton::Release() {
    // A release always reaches the button that was pressed, so a held move always stops.
    if (interactable) Run(onRelease, "release");
}

Color UIButton::CurrentFill(Color base) const {
    if (interactable && !pressed_ && selected_) {
        // Mixed rather than tinted: a tint only darkens, and buttons are dark already.
        float t = selectedMix;
        auto mix = [t](float a, float b) { return a + (b - a) * t; };
        return {mix(base.r, selectedColor.r), mix(base.g, selectedColor.g),
                mix(base.b, selectedColor.b), base.a * selectedColor.a};
    }
    Color k = !interactable ? disabledColor : pressed_ ? pressedColor : normalColor;
    return {base.r * k.r, base.g * k.g, base.b * k.b, base.a * k.a};
}

void UIButton::Register(Registry& r) {
    r.Register<UIButton>("UIButton")
        .field("interactable", &UIButton::interactable)
        .field("onClick", &UIButton::onClick)
        .field("onPress", &UIButton::onPress)
        .field("onRelease", &UIButton::onRelease)
        .field("normalColor", &UIButton::normalColor)
        .field("pressedColor", &UIButton::pressedColor)
        .field("selectedColor", &UIButton::selectedColor)
        .field("selectedMix", &UIButton::selectedMix)
        .field("selectedFrame", &UIButton::selectedFrame)
        .field("disabledColor", &UIButton::disabledColor)
        .op("Click", &UIButton::Click);
}

}  // namespace kelp
