/*
 * Edits one line of text stored as UTF-8, with the caret and the limit counted in code points.
 * Typed, pasted and preset characters pass one by one through the same filter, which judges each
 * against the value built so far. The event system grants the keyboard, passes in the frame's
 * input and takes the keyboard back, which ends the edit. Changes by the player run the scene
 * bindings and then the code listeners, while setting the value from code runs neither. Drawing
 * merges the uncommitted composition into a copy of the value.
 */
#include "engine/ui/input_field.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/utf8.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_rect.h"

namespace kelp {
namespace {

// Covers tab and newline, and also U+2028 and U+2029, which break lines too: pasting "a", a
// newline and "b" enters "ab".
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

/// Spaces of any script: an address holds none.
bool IsSpace(char32_t c) {
    // U+FEFF has no width, so it would sit in an address unseen.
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
    // The event system goes first because it keeps its own reference to the field.
    if (focused_)
        if (UIEventSystem* events = UIEventSystem::Instance(engine())) events->Focus(nullptr);
    if (focused_) SetFocused(false);  // no event system: the field lets go itself
}

void UIInputField::OnDestroy() {
    // Cleared directly, not through SetFocused, so that destroying the field runs no end-edit
    // events.
    focused_ = false;
}

bool UIInputField::Usable() const {
    return interactable && isActiveAndEnabled() && !gameObject().markedForRemoval();
}

void UIInputField::AddValueChangedListener(Listener listener) {
    valueListeners_.push_back(std::move(listener));
}

void UIInputField::AddEndEditListener(Listener listener) {
    endListeners_.push_back(std::move(listener));
}

// Returns 0 to drop the character, which is why the rule refuses U+0000 itself. The hook swaps one
// character for one, so the limit checked before it still holds after it.
char32_t UIInputField::Accept(const std::string& value, int index, char32_t c) const {
    auto rule = [&](char32_t ch) -> bool {
        if (ch == 0 || IsControl(ch)) return false;  // one line, and nothing unseen
        switch (contentType) {
            case ContentType::DigitsOnly:
                return ch >= '0' && ch <= '9';
            case ContentType::Email:
                // Searching bytes is enough: in UTF-8 an ASCII '@' is never part of a longer
                // character.
                return !IsSpace(ch) && (ch != '@' || value.find('@') == std::string::npos);
            case ContentType::Standard:
            case ContentType::Password:
                return true;
        }
        return true;
    };
    // A full field refuses before the hook is asked. With a limit of 3, pasting "12345" into an
    // empty DigitsOnly field without a hook enters "123".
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
    // The value is a public field and may have been replaced by a shorter one; inserting past its
    // end would be undefined.
    caret_ = std::clamp(caret_, 0, static_cast<int>(value.size()));
    bool changed = false;
    for (char32_t c : DecodeUtf8(utf8)) {
        // Judged against the grown value, so the rules hold within one paste: "a@b@c" enters an
        // empty Email field as "a@bc".
        char32_t accepted = Accept(text, caret_, c);
        if (!accepted) continue;
        value.insert(value.begin() + caret_, accepted);
        ++caret_;
        text = EncodeUtf8(value);  // the hook sees the value as it grows
        changed = true;
    }
    // A string refused in full runs no event.
    if (changed) ValueChanged();
    return changed;
}

void UIInputField::SetText(const std::string& value) {
    const std::u32string wanted = DecodeUtf8(value);  // before the value goes: it may be `text`
    // Filtering starts from an empty value; otherwise a field at its limit would refuse every new
    // character.
    text.clear();
    caret_ = 0;
    std::u32string chars;
    for (char32_t c : wanted) {
        char32_t accepted = Accept(text, caret_, c);
        if (!accepted) continue;
        chars.push_back(accepted);
        ++caret_;
        text = EncodeUtf8(chars);
    }
}

std::string UIInputField::DisplayText() const {
    // Counts characters, not bytes, so the caret's index fits the stars too: "né" takes three
    // bytes but shows two.
    if (contentType == ContentType::Password) return std::string(Utf8Length(text), '*');
    return text;
}

void UIInputField::HandleInput(const InputFrame& in) {
    if (!Usable()) return;
    // The frame's text is taken before its keys: typing and then erasing within one frame
    // leaves what the player sees last.
    Type(in.text);
    Type(in.paste);
    composition_ = in.composition;

    // Unscaled time keeps held keys repeating while the game's time is slowed or stopped.
    const float dt = engine().time().unscaledDeltaTime;
    // A press acts at once and restarts the count. Going from 0.49 to 0.51 seconds held crosses
    // from period 0 to 1 and gives a step; from 0.46 to 0.49 both are in period 0 and nothing
    // happens.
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
    if (!composition_.empty()) return;
    // Decoded only now, because the typing above, or a listener it ran, may have changed the
    // value.
    std::u32string value = DecodeUtf8(text);
    const int size = static_cast<int>(value.size());
    caret_ = std::clamp(caret_, 0, size);
    bool changed = false;
    // The key is asked before the caret, so its held time counts on even when there is nothing to
    // erase.
    if (repeats(Key::Backspace, held_[0]) && caret_ > 0) {
        value.erase(value.begin() + caret_ - 1);
        --caret_;
        changed = true;
    }
    // Measures the value again, since Backspace may have shortened it in this same frame.
    if (repeats(Key::Delete, held_[1]) && caret_ < static_cast<int>(value.size())) {
        value.erase(value.begin() + caret_);
        changed = true;
    }
    if (repeats(Key::Left, held_[2])) caret_ = std::max(0, caret_ - 1);
    if (repeats(Key::Right, held_[3]))
        caret_ = std::min(static_cast<int>(value.size()), caret_ + 1);
    if (in.Pressed(Key::Home)) caret_ = 0;
    if (in.Pressed(Key::End)) caret_ = static_cast<int>(value.size());
    // Both erasing keys share one event, and moving the caret alone runs none.
    if (changed) {
        text = EncodeUtf8(value);
        ValueChanged();
    }
}

void UIInputField::SetFocused(bool on) {
    if (focused_ == on) return;
    // Set before the end-edit events run, so a listener already sees the field without the
    // keyboard.
    focused_ = on;
    // Text still being composed is dropped here, not entered into the value.
    composition_.clear();
    std::fill(std::begin(held_), std::end(held_), 0.0f);
    if (on) {
        caret_ = static_cast<int>(Utf8Length(text));
        return;
    }
    // A field going with its scene ends no edit: what its events call may be going too.
    if (!gameObject().markedForRemoval()) EndEdit();
}

void UIInputField::ValueChanged() {
    RunBindings(onValueChanged, gameObject(), "value-changed", &text);
    std::vector<Listener> listeners = valueListeners_;  // a listener may add another
    // Listeners get the live value: if one calls SetText, those after it receive the new text.
    for (const Listener& l : listeners) l(text);
}

void UIInputField::EndEdit() {
    RunBindings(onEndEdit, gameObject(), "end-edit", &text);
    // A listener added during the loop could move the vector's storage, so a copy is walked; the
    // new one first runs at the next end of an edit.
    std::vector<Listener> listeners = endListeners_;
    for (const Listener& l : listeners) l(text);
}

void UIInputField::Draw(DrawList& out) const {
    ScreenRect r = ScreenRectOf(gameObject());
    const bool empty = text.empty() && composition_.empty();
    std::u32string shown = DecodeUtf8(DisplayText());
    std::u32string composing = DecodeUtf8(composition_);
    // Without this a password would be readable while it is being composed.
    if (contentType == ContentType::Password) composing.assign(composing.size(), U'*');
    const int at = std::clamp(caret_, 0, static_cast<int>(shown.size()));
    std::u32string line = shown;
    // With "abcd", the caret at 2 and "xy" being composed, the line reads "abxycd", the caret
    // stands after "abxy" and the underline spans "xy".
    line.insert(static_cast<std::size_t>(at), composing);

    DrawItem t;
    t.kind = DrawItem::Kind::Text;
    t.screenSpace = true;
    t.order = order;
    t.font = font;
    t.fontSize = fontSize;
    t.align = TextAlign::Left;
    t.position = {r.x + padding, r.y + r.h / 2};
    if (empty) {
        t.text = placeholder;
        t.color = placeholderColor;
    } else {
        t.text = EncodeUtf8(line);
        t.color = interactable ? textColor : disabledColor;
    }
    if (focused_) {
        // The caret (and the composition's underline) sit where the renderer measures them.
        std::string before = EncodeUtf8(
            std::u32string_view(line).substr(0, static_cast<std::size_t>(at) + composing.size()));
        // An offset in bytes, unlike caret_: after a single "é" it is 2.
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
    // An empty text still goes out when it has a caret to show.
    if (!t.text.empty() || t.caretAt >= 0) out.Add(t);

    if (focused_ && focusFrame.a > 0) {
        DrawItem box;
        box.kind = DrawItem::Kind::Rect;
        box.screenSpace = true;
        box.order = order;
        box.filled = false;
        box.color = focusFrame;
        // Two outlines, one and two pixels out, make a thicker frame outside the field.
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

// The validation hook is a function and can be set from code only. The content type names follow
// the order of the enum; keep the two in step.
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
        .op("SetText", &UIInputField::SetText);
}

}  // namespace kelp
