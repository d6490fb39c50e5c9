#pragma once
// The options panel reached from pause: music and effects volume, fullscreen, the jump
// assists, and the key bindings shown. Every change is saved at once.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIText;

class OptionsMenu : public Component {
  public:
    Ref<UIText> musicText, effectsText, fullscreenText, coyoteText, bufferText, bindingsText;
    /// The panel to go back to on Close.
    Ref<GameObject> backTo;

    void OnEnable() override;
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
    void Close();
    static void Register(Registry& r);

  private:
    void Changed();
    void Refresh();
};

/// Shows its object's children (the on-screen touch controls) once a finger touches the
/// screen, and hides them again when keys, a controller or a mouse are used.
class TouchControls : public Component {
  public:
    void Update() override;
    static void Register(Registry& r) { r.Register<TouchControls>("TouchControls"); }
};

}  // namespace kelp
