#include "engine/ui/input_field.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/utf8.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_rect.h"

namespace kelp {
namespace {

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

/// Spaces of any script: an address holds none.
bool IsSpace(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

/// Held editing keys repeat after this long, this often (seconds of real time).
constexpr float kRepeatDelay = 0.45f, kRepeatEvery = 0.05f;

}  // namespace

void UIInputField::Awake() {
    // A starting value from the scene data obeys the same rules as typing.
    if (!text.empty()) SetText(text);
}

void UIInputField::OnDisable() {
    if (e_.focused)
        if (UIEventSystem* events = UIEventSystem::Instance(engine())) events->Focus(nullptr);
    if (e_.focused) SetFocused(false);  // no event system: the field lets go itself
}

void UIInputField::OnDestroy() {
    e_.focused = false;
}

bool UIInputField::Usable() const {
    return interactable && isActiveAndEnabled() && !gameObject().markedForRemoval();
}

void UIInputField::AddValueChangedListener(Listener listener) {
    e_.valueListeners.push_back({nullptr, false, std::move(listener)});
}

void UIInputField::AddEndEditListener(Listener listener) {
    e_.endListeners.push_back({nullptr, false, std::move(listener)});
}

void UIInputField::AddValueChangedListener(Component& owner, Listener listener) {
    e_.valueListeners.push_back({&owner, true, std::move(listener)});
}

void UIInputField::AddEndEditListener(Component& owner, Listener listener) {
    e_.endListeners.push_back({&owner, true, std::move(listener)});
}

void UIInputField::RemoveListeners(const Component& owner) {
    for (auto* list : {&e_.valueListeners, &e_.endListeners})
        std::erase_if(*list, [&](const Listening& l) { return l.owned && l.owner == &owner; });
}

void UIInputField::Notify(std::vector<Listening>& listeners, const std::string& value) {
    std::erase_if(listeners, [](const Listening& l) { return l.owned && !l.owner; });
    std::vector<Listening> copy = listeners;  // a listener may add or remove others
    for (const Listening& l : copy)
        if (!l.owned || l.owner) l.call(value);
}

char32_t UIInputField::Accept(const std::string& value, int index, char32_t c) const {
    auto rule = [&](char32_t ch) -> bool {
        if (ch == 0 || IsControl(ch)) return false;  // one line, and nothing unseen
        switch (contentType) {
            case ContentType::DigitsOnly:
                return ch >= '0' && ch <= '9';
            case ContentType::Email:
                return !IsSpace(ch) && (ch != '@' || value.find('@') == std::string::npos);
            case ContentType::Standard:
            case ContentType::Password:
                return true;
        }
        return true;
    };
    if (characterLimit > 0 && Utf8Length(value) >= static_cast<std::size_t>(characterLimit))
        return 0;
    if (!rule(c)) return 0;
    if (onValidateInput) {
        c = onValidateInput(value, index, c);
        // What the hook puts in its place obeys the field's rules too.
        if (!rule(c)) return 0;
    }
    return c;
}

bool UIInputField::Type(const std::string& utf8) {
    if (utf8.empty()) return false;
    std::u32string value = DecodeUtf8(text);
    e_.caret = std::clamp(e_.caret, 0, static_cast<int>(value.size()));
    bool changed = false;
    for (char32_t c : DecodeUtf8(utf8)) {
        char32_t accepted = Accept(text, e_.caret, c);
        if (!accepted) continue;
        value.insert(value.begin() + e_.caret, accepted);
        ++e_.caret;
        text = EncodeUtf8(value);  // the hook sees the value as it grows
        changed = true;
    }
    if (changed) ValueChanged();
    return changed;
}

void UIInputField::SetText(const std::string& value) {
    const std::u32string wanted = DecodeUtf8(value);  // before the value goes: it may be `text`
    text.clear();
    e_.caret = 0;
    std::u32string chars;
    for (char32_t c : wanted) {
        char32_t accepted = Accept(text, e_.caret, c);
        if (!accepted) continue;
        chars.push_back(accepted);
        ++e_.caret;
        text = EncodeUtf8(chars);
    }
}

void UIInputField::SetTextAndNotify(const std::string& value) {
    const std::string before = text;
    SetText(value);
    if (text != before) ValueChanged();
}

std::string UIInputField::DisplayText() const {
    if (contentType == ContentType::Password) return std::string(Utf8Length(text), '*');
    return text;
}

void UIInputField::HandleInput(const InputFrame& in) {
    if (!Usable()) return;
    // The frame's text is taken before its keys: typing and then erasing within one frame
    // leaves what the player sees last.
    Type(in.text);
    Type(in.paste);
    e_.composition = in.composition;

    const float dt = engine().time().unscaledDeltaTime;
    auto repeats = [&](Key k, float& heldFor) {
        if (in.Pressed(k)) {
            heldFor = 0;
            return true;
        }
        if (!in.Held(k)) return false;
        float before = heldFor;
        heldFor += dt;
        if (heldFor < kRepeatDelay) return false;
        // One step for each repeat period crossed this frame (at most one a frame).
        return before < kRepeatDelay ||
               static_cast<int>((heldFor - kRepeatDelay) / kRepeatEvery) !=
                   static_cast<int>((before - kRepeatDelay) / kRepeatEvery);
    };
    // While composing, the input method owns the editing keys.
    if (!e_.composition.empty()) return;
    std::u32string value = DecodeUtf8(text);
    const int size = static_cast<int>(value.size());
    e_.caret = std::clamp(e_.caret, 0, size);
    bool changed = false;
    if (repeats(Key::Backspace, e_.held[0]) && e_.caret > 0) {
        value.erase(value.begin() + e_.caret - 1);
        --e_.caret;
        changed = true;
    }
    if (repeats(Key::Delete, e_.held[1]) && e_.caret < static_cast<int>(value.size())) {
        value.erase(value.begin() + e_.caret);
        changed = true;
    }
    if (repeats(Key::Left, e_.held[2])) e_.caret = std::max(0, e_.caret - 1);
    if (repeats(Key::Right, e_.held[3]))
        e_.caret = std::min(static_cast<int>(value.size()), e_.caret + 1);
    if (in.Pressed(Key::Home)) e_.caret = 0;
    if (in.Pressed(Key::End)) e_.caret = static_cast<int>(value.size());
    if (changed) {
        text = EncodeUtf8(value);
        ValueChanged();
    }
}

void UIInputField::SetFocused(bool on) {
    if (e_.focused == on) return;
    e_.focused = on;
    e_.composition.clear();
    std::fill(std::begin(e_.held), std::end(e_.held), 0.0f);
    if (on) {
        e_.caret = static_cast<int>(Utf8Length(text));
        return;
    }
    // A field going with its scene ends no edit: what its events call may be going too.
    if (!gameObject().markedForRemoval()) EndEdit();
}

void UIInputField::ValueChanged() {
    const std::string value = text;  // what a handler does to the field comes after
    RunBindings(onValueChanged, gameObject(), "value-changed", &value);
    Notify(e_.valueListeners, value);
}

void UIInputField::EndEdit() {
    const std::string value = text;
    RunBindings(onEndEdit, gameObject(), "end-edit", &value);
    Notify(e_.endListeners, value);
}

void UIInputField::Draw(DrawList& out) const {
    ScreenRect r = ScreenRectOf(gameObject());
    const bool empty = text.empty() && e_.composition.empty();
    std::u32string shown = DecodeUtf8(DisplayText());
    std::u32string composing = DecodeUtf8(e_.composition);
    if (contentType == ContentType::Password) composing.assign(composing.size(), U'*');
    const int at = std::clamp(e_.caret, 0, static_cast<int>(shown.size()));
    std::u32string line = shown;
    line.insert(static_cast<std::size_t>(at), composing);

    DrawItem t;
    t.kind = DrawItem::Kind::Text;
    t.screenSpace = true;
    t.order = order;
    t.font = font;
    t.fontSize = fontSize;
    t.align = TextAlign::Left;
    t.position = {r.x + padding, r.y + r.h / 2};
    t.clipWidth = std::max(1.0f, r.w - 2 * padding);  // a long value scrolls inside the box
    if (empty) {
        t.text = placeholder;
        t.color = placeholderColor;
    } else {
        t.text = EncodeUtf8(line);
        t.color = interactable ? textColor : disabledColor;
    }
    if (e_.focused) {
        // The caret (and the composition's underline) sit where the renderer measures them.
        std::string before = EncodeUtf8(
            std::u32string_view(line).substr(0, static_cast<std::size_t>(at) + composing.size()));
        t.caretAt = empty ? 0 : static_cast<int>(before.size());
        t.caretColor = caretColor;
        if (!composing.empty()) {
            t.markFrom = static_cast<int>(
                EncodeUtf8(std::u32string_view(line).substr(0, static_cast<std::size_t>(at)))
                    .size());
            t.markTo = t.caretAt;
        }
        if (empty) {
            t.text.clear();  // the placeholder gives way to the caret
        }
    }
    if (!t.text.empty() || t.caretAt >= 0) out.Add(t);

    if (e_.focused && focusFrame.a > 0) {
        DrawItem box;
        box.kind = DrawItem::Kind::Rect;
        box.screenSpace = true;
        box.order = order;
        box.filled = false;
        box.color = focusFrame;
        for (float grow : {1.0f, 2.0f}) {
            box.position = {r.x - grow, r.y - grow};
            box.size = {r.w + 2 * grow, r.h + 2 * grow};
            out.Add(box);
        }
    }
}

UIInputField* FocusedField(Engine& engine) {
    UIEventSystem* events = UIEventSystem::Instance(engine);
    return events ? events->focusedField() : nullptr;
}

void UIInputField::Register(Registry& r) {
    r.Register<UIInputField>("UIInputField")
        .field("text", &UIInputField::text)
        .field("placeholder", &UIInputField::placeholder)
        .field("characterLimit", &UIInputField::characterLimit)
        .enumField("contentType", &UIInputField::contentType,
                   {"Standard", "DigitsOnly", "Email", "Password"})
        .field("interactable", &UIInputField::interactable)
        .field("onValueChanged", &UIInputField::onValueChanged)
        .field("onEndEdit", &UIInputField::onEndEdit)
        .field("font", &UIInputField::font)
        .field("fontSize", &UIInputField::fontSize)
        .field("textColor", &UIInputField::textColor)
        .field("placeholderColor", &UIInputField::placeholderColor)
        .field("caretColor", &UIInputField::caretColor)
        .field("focusFrame", &UIInputField::focusFrame)
        .field("disabledColor", &UIInputField::disabledColor)
        .field("padding", &UIInputField::padding)
        .field("order", &UIInputField::order)
        .op("SetText", &UIInputField::SetText)
        .op("SetTextAndNotify", &UIInputField::SetTextAndNotify);
}

}  // namespace kelp
