#pragma once
// A short message over the game ("Screenshot saved") that goes after a few seconds. It counts
// real time, so it shows and goes while the game is paused too. Its object's children (a
// box, a text) are shown while the message is; the text is the object's TextOf.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIToast : public Component {
  public:
    float duration = 2;  // seconds

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    /// Shows `message` from now on for `duration`, replacing one being shown.
    void Show(std::string message);
    bool showing() const { return left_ > 0; }

    /// Shows `message` on the toast of the scene running in `engine`; false when it has none.
    static bool Post(Engine& engine, std::string message);
    static void Register(Registry& r);

  private:
    void SetShown(bool on);
    float left_ = 0;
};

}  // namespace kelp
