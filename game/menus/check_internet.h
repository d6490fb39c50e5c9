#pragma once
// The start screen's probe: asks once whether the game's backend answers, shows "Play" when it
// does, and the error with "Try again" when it does not.
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIButton;
class UIText;

class CheckInternet : public Component {
  public:
    Ref<UIText> loadingText;
    Ref<UIText> connectionErrorText;
    Ref<UIButton> tryAgainButton;
    Ref<UIButton> playButton;
    /// Turns while the probe waits.
    Ref<GameObject> _saveIndicator;

    void Start() override;
    void Update() override;

    /// Restarts the scene, which probes again.
    void TryAgain();
    /// Loads the scene with this build index in the background.
    void Play(int sceneID);

    static void Register(Registry& r);

  private:
    Routine Probe();
};

}  // namespace kelp
