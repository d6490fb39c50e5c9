/*
 * Reads click bindings from scene data and runs them when a button is clicked, pressed or
 * released. The event system calls Press when a pointer goes down, Release when it comes up, and
 * then Click if it is still over the button; Enter and Space call Click alone. All three hand
 * their list to RunBindings, which resolves targets at call time and logs failures instead of
 * stopping. CurrentFill derives the look from the flags the event system sets.
 */
#include "engine/ui/button.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

// On failure `err` says why, but `out` may already hold the new op and argument, so use it only
// after true.
bool FieldCodec<ButtonBinding>::Read(const json& j, ButtonBinding& out, FieldContext& ctx,
                                     std::string& err) {
    if (!j.is_object() || !j.contains("op") || !j["op"].is_string()) {
        err =
            "a click binding is {\"target\": object name, \"op\": operation name} (and "
            "optionally \"arg\": a whole number or a text)";
        return false;
    }
    // Unknown keys are refused, so a misspelt "args" is an error instead of a binding that quietly
    // lacks its argument.
    for (const auto& [key, value] : j.items())
        if (key != "target" && key != "op" && key != "arg") {
            err = "a click binding has no \"" + key + "\" (only target, op and arg)";
            return false;
        }
    out.op = j["op"].get<std::string>();
    // Clears what a reused `out` held, since "arg" may be absent.
    out.arg = {};
    if (auto a = j.find("arg"); a != j.end()) {
        if (a->is_string()) {
            out.arg = a->get<std::string>();
        } else if (a->is_number()) {
            int n = 0;
            std::string why;
            if (!FieldCodec<int>::Read(*a, n, ctx, why)) {
                err = "the \"arg\" of \"" + out.op + "\": " + why;
                return false;
            }
            out.arg = n;
        } else {
            err = "the \"arg\" of \"" + out.op + "\" must be a whole number or a text, not " +
                  JsonKind(*a);
            return false;
        }
    }
    if (!j.contains("target")) {
        err = "a click binding needs a \"target\"";
        return false;
    }
    return FieldCodec<Ref<GameObject>>::Read(j["target"], out.target, ctx, err);
}

void RunBindings(const std::vector<ButtonBinding>& bindings, const GameObject& owner,
                 const char* what, const std::string* value) {
    std::vector<ButtonBinding> copy = bindings;  // a handler may change the list
    for (const ButtonBinding& b : copy) {
        // Looked up just before each call, because an earlier binding's operation may have removed
        // the target.
        GameObject* t = b.target.get();
        if (!t) {
            log::Error("Button \"{}\": the {} target of \"{}\" is gone", owner.name, what, b.op);
            continue;
        }
        // `value` only fills a gap: with "Ann" given, a binding with arg 1 still sends 1, and one
        // without sends "Ann".
        const OperationArg arg =
            value && std::holds_alternative<std::monostate>(b.arg) ? OperationArg(*value) : b.arg;
        if (t->SendMessage(b.op, arg) > 0) continue;
        // Say why: no such operation, or one that takes another kind of argument.
        std::string takes;
        for (const auto& c : t->components())
            if (const ComponentType* type = c->type())
                if (const OperationBinding* op = type->FindOperation(b.op)) takes = op->Describe();
        if (takes.empty())
            log::Error("Button \"{}\": \"{}\" has no operation \"{}\"", owner.name, t->name, b.op);
        else
            log::Error("Button \"{}\": \"{}\".{} takes {}, not {}", owner.name, t->name, b.op,
                       takes, DescribeArg(arg));
    }
}

void UIButton::Run(const std::vector<ButtonBinding>& bindings, const char* what) {
    RunBindings(bindings, gameObject(), what);
}

void UIButton::Click() {
    // Checked once, so a binding that disables the button does not stop the listeners below.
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
    // Disabled and pressed both win over selected, and normalColor plays no part in the selected
    // look.
    if (interactable && !pressed_ && selected_) {
        // Mixed rather than tinted: a tint only darkens, and buttons are dark already.
        float t = selectedMix;
        // With t = 0.5, a base of 0.2 and a selected 0.45 give 0.2 + 0.25 * 0.5 = 0.325.
        auto mix = [t](float a, float b) { return a + (b - a) * t; };
        return {mix(base.r, selectedColor.r), mix(base.g, selectedColor.g),
                mix(base.b, selectedColor.b), base.a * selectedColor.a};
    }
    // These looks multiply the base: pressed at 0.75 turns 0.2 into 0.15.
    Color k = !interactable ? disabledColor : pressed_ ? pressedColor : normalColor;
    return {base.r * k.r, base.g * k.g, base.b * k.b, base.a * k.a};
}

// Registering Click as an operation lets one button's binding click another, under the same checks
// as a pointer click.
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
