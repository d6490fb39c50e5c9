#pragma once
// A one-line text input field. Tapping it (or reaching it with Tab or the arrows) gives it the
// keyboard: typed and pasted characters go through the content type, the character limit and
// the validation hook, in that order, one character at a time; Left/Right/Home/End move the
// caret, Backspace/Delete remove a whole character. While an input method composes, its text
// shows at the caret and enters the value only once committed. Enter, Tab or a tap elsewhere
// ends the edit (onEndEdit). The value is UTF-8; the limit and every index count characters
// (code points), not bytes.
//
// Scene data binds the events like button clicks; each bound operation receives the value as
// its text argument: {"target": "Shop", "op": "AmountChanged"} calls Shop's
// `AmountChanged(const std::string&)`.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/input_frame.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/draw_list.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"

namespace kelp {

class UIInputField : public Component, public Drawable {
  public:
    enum class ContentType : uint8_t {
        Standard,
        DigitsOnly,  // ASCII 0-9 only
        Email,       // no spaces, at most one '@'
        Password,    // shown as one '*' per character; the value is never logged
    };
    /// Decides on one character about to enter: `text` is the value so far, `charIndex` where
    /// (in characters) the character would go. Returns the character to insert, or U+0000 to
    /// drop it. Characters are whole code points, never bytes of one.
    using Validator =
        std::function<char32_t(const std::string& text, int charIndex, char32_t addedChar)>;
    using Listener = std::function<void(const std::string& value)>;

    /// The value (scene data may give a starting one; it is filtered like typing).
    std::string text;
    /// Shown, greyed, while the value is empty.
    std::string placeholder;
    /// At most this many characters; 0: no limit.
    int characterLimit = 0;
    ContentType contentType = ContentType::Standard;
    bool interactable = true;
    /// Called with the value after every change by the player.
    std::vector<ButtonBinding> onValueChanged;
    /// Called with the value when an edit ends (Enter, Tab, a tap elsewhere, focus moved).
    std::vector<ButtonBinding> onEndEdit;
    /// The per-character hook, after the content type's own rule; unset: none.
    Validator onValidateInput;

    FontRef font;
    float fontSize = 12;
    Color textColor{1, 1, 1, 1};
    Color placeholderColor{1, 1, 1, 0.45f};
    Color caretColor{1, 1, 1, 1};
    /// The frame drawn round the field while it has the keyboard.
    Color focusFrame{1, 0.84f, 0.36f, 1};
    Color disabledColor{0.5f, 0.5f, 0.5f, 0.6f};
    /// Room between the field's left edge and its text, in pixels.
    float padding = 4;
    int order = 0;

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Draw(DrawList& out) const override;

    /// Code listeners, run after the scene bindings.
    void AddValueChangedListener(Listener listener);
    void AddEndEditListener(Listener listener);

    /// Replaces the value (filtered like typing, limit included) without events, caret at the end.
    void SetText(const std::string& value);
    /// The value as shown: one '*' per character for Password.
    std::string DisplayText() const;
    /// Whether the field has the keyboard.
    bool focused() const { return focused_; }
    /// The caret, in characters from the start.
    int caret() const { return caret_; }
    /// What an input method is composing at the caret (never part of the value).
    const std::string& composition() const { return composition_; }
    /// Whether the field can take the keyboard now.
    bool Usable() const;

    /// Inserts characters at the caret as if typed: each one filtered, events once at the end.
    /// Returns whether the value changed.
    bool Type(const std::string& utf8);
    /// Runs the keys and text of one input frame (the event system calls it on the focused field).
    void HandleInput(const InputFrame& in);

    static void Register(Registry& r);

  private:
    friend class UIEventSystem;
    /// Taking and losing the keyboard; only the event system does this. Losing it ends the edit.
    void SetFocused(bool on);
    void ValueChanged();
    void EndEdit();
    /// The character at `index` accepted (possibly replaced) by the rules, or U+0000.
    char32_t Accept(const std::string& value, int index, char32_t c) const;

    bool focused_ = false;
    int caret_ = 0;
    std::string composition_;
    float held_[4] = {};  // how long Backspace, Delete, Left, Right have been held (repeats)
    std::vector<Listener> valueListeners_, endListeners_;
};

/// The field that has the keyboard in `engine`, or null: the window runs the system's text
/// input only while there is one.
UIInputField* FocusedField(Engine& engine);

}  // namespace kelp
