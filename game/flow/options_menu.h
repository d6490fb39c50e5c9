#pragma once
// The options panel reached from pause: music and effects volume, fullscreen, the jump
// assists, and a line per action with its keys and controller inputs. Choosing a line waits for
// the next key or controller input and makes it that action's (Escape, or choosing the line
// again, gives up); an action that had it loses it, and its line says where it went. Every
// change is saved at once.
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/input_frame.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIButton;
class UIText;

class OptionsMenu : public Component {
  public:
    Ref<UIText> musicText, effectsText, fullscreenText, coyoteText, bufferText;
    /// One child per action, named by it ("Left", "Jump", ...): a button with the texts "Keys"
    /// and "Buttons".
    Ref<GameObject> bindingLines;
    /// Above the controller inputs: the type of controller they are for.
    Ref<UIText> controllerText;
    /// What to do now (choose a line, press a key).
    Ref<UIText> hintText;
    /// The colour of a line's text that says where its key went.
    Color noteColor{1, 0.78f, 0.35f, 1};
    /// The panel to go back to on Close.
    Ref<GameObject> backTo;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    /// Shows the options in place of `backTo`.
    void Open();
    void MusicUp();
    void MusicDown();
    void EffectsUp();
    void EffectsDown();
    void ToggleFullscreen();
    void ToggleCoyoteTime();
    void ToggleJumpBuffer();
    void ResetKeys();
    /// Waits for the key or controller input of an action (the lines' buttons call these).
    void Rebind(Action action);
    void RebindLeft() { Rebind(Action::Left); }
    void RebindRight() { Rebind(Action::Right); }
    void RebindJump() { Rebind(Action::Jump); }
    void RebindDrop() { Rebind(Action::Drop); }
    void RebindStrike() { Rebind(Action::Strike); }
    void RebindShoot() { Rebind(Action::Shoot); }
    void RebindPause() { Rebind(Action::Pause); }
    void Close();
    /// The action whose new input is awaited, if any.
    std::optional<Action> waiting() const { return waiting_; }
    static void Register(Registry& r);

  private:
    struct Note {
        bool controller = false;  // about the line's controller inputs, else its keys
        std::string text;
    };
    void Changed();
    void Refresh();
    void StopWaiting();
    void Take(const DevicePress& press);
    GameObject* Line(Action action) const;

    std::optional<Action> waiting_;
    int64_t waitingSince_ = -1, settledAt_ = -1;  // frames
    std::map<Action, Note> notes_;
    std::string controllerType_;  // of the last controller used here ("" : none yet)
    std::vector<Ref<UIButton>> disabled_;
    std::array<Color, static_cast<size_t>(Action::Count) * 2> baseColors_{};
    bool colorsTaken_ = false;
};

/// Shows its object's children (the on-screen touch controls) once a finger touches the
/// screen, and hides them again when keys, a controller or a mouse are used.
class TouchControls : public Component {
  public:
    void Update() override;
    static void Register(Registry& r) { r.Register<TouchControls>("TouchControls"); }
};

}  // namespace kelp
