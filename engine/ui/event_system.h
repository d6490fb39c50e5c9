#pragma once
// Turns the frame's pointer and key input into button presses and clicks.
// - Pointer: a press and release on the same button clicks it (each finger on its own); a
//   mouse moving over a panel's button selects it. While a modal panel is shown, only its
//   buttons (and those of panels shown after it) can be reached.
// - Keys, on the panel in focus (the latest shown, or the one the pointer used last): the
//   arrows (which the controller's stick and d-pad press) and W A S D (by place) move
//   the selection to the nearest button that way, Tab to the next one, Enter or Space press it,
//   Escape or the controller's east button click the panel's back button. Keys pressed in the frame
//   a panel is shown are left to whoever showed it.
// - Without a panel shown, Tab selects the next button and Enter clicks it (Up and Down move
//   the selection once there is one); Space is never a click there, so it always jumps.
// - Text fields take part like buttons: a tap on one, or Tab or an arrow reaching it, gives it
//   the keyboard. While it has it, the frame's text and editing keys go to it alone (Space and
//   W A S D are letters then); Tab moves on to the next field or button, Up and Down to the
//   nearest one that way, Enter and Escape end the edit (pressing nothing, pausing nothing), and
//   a tap anywhere else ends it too.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/input_frame.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIButton;
class UIInputField;
class UIMenu;

class UIEventSystem : public Component {
  public:
    /// What the player used last: the help on screen and the touch pad follow it.
    enum class Device : uint8_t { Keyboard, Controller, Mouse, Touch };

    /// The event system of the scene running in `engine`, or null.
    static UIEventSystem* Instance(Engine& engine);
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    /// The button under a screen point (origin bottom left), the last drawn on top; only the
    /// buttons a modal panel leaves reachable.
    UIButton* ButtonAt(Vec2 screen) const;
    UIButton* selected() const;
    /// Selects a button (null: none); a field that had the keyboard ends its edit.
    void Select(UIButton* b);
    /// The field that has the keyboard, or null.
    UIInputField* focusedField() const;
    /// Gives the keyboard to `field` (null: to none); the field that had it ends its edit. A
    /// field that cannot take it (not interactable, hidden, beneath a modal panel) is refused.
    bool Focus(UIInputField* field);
    /// The field under a screen point (origin bottom left), on top of any button there; only
    /// those a modal panel leaves reachable.
    UIInputField* FieldAt(Vec2 screen) const;
    /// The panel keys act on; null when no panel is shown.
    UIMenu* focus() const;
    /// Whether Escape goes to a panel this frame (one took it, or the panel in focus has a back
    /// button): then it must not pause or resume the game as well.
    bool TakesBack() const;

    Device device() const { return device_; }
    /// Whether the latest input was a pointer or touch (true) or a key (false).
    bool pointerInUse() const { return device_ == Device::Mouse || device_ == Device::Touch; }
    /// Whether the latest input was a finger on a touch screen.
    bool touchInUse() const { return device_ == Device::Touch; }

    /// Panels report here as they are shown and hidden.
    void MenuShown(UIMenu& menu);
    void MenuHidden(UIMenu& menu);

    static void Register(Registry& r);

  private:
    /// The shown panels from the top modal one up (all of them without a modal one).
    std::vector<UIMenu*> Reachable() const;
    bool IsReachable(const UIMenu* menu) const;
    /// Whether a modal panel lies over `object` (which is in no panel, or in one beneath it).
    bool Covered(const GameObject& object) const;
    void Navigate(const InputFrame& in, UIMenu& menu);
    void NavigateWithoutPanel(const InputFrame& in);
    /// Keys and text while a field has the keyboard.
    void Edit(const InputFrame& in, UIInputField& field);
    /// What a pointer at `screen` reaches: a button or a field (the last drawn on top), or null.
    Component* TargetAt(Vec2 screen) const;
    /// The buttons and fields that Tab and the arrows go through, in scene order: those of
    /// `menu`, or with no panel every one in the scene.
    std::vector<Component*> Targets(const UIMenu* menu) const;
    /// Moves to `to` (a button or a field) from wherever the keys were.
    void MoveTo(Component* to);

    std::map<int, Ref<UIButton>> pressed_;  // by pointer id
    Ref<UIButton> selected_;
    Ref<UIInputField> field_;
    Ref<UIMenu> focus_;
    int64_t backTakenFrame_ = -1;
    Device device_ = Device::Keyboard;
};

}  // namespace kelp
