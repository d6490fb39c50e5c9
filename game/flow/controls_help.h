#pragma once
// The controls of the device in use, on the level's start card and the pause panel: the keys
// bound in the settings for the keyboard, the bound inputs of the controller type in use, the
// on-screen pad for touch. The lines follow a change of device or of bindings at once.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/event_system.h"

namespace kelp {

struct GameSettings;
class UIText;

struct ControlsHelpLines {
    std::string move;     // moving, jumping, dropping
    std::string actions;  // striking, shooting, pausing
    bool operator==(const ControlsHelpLines&) const = default;
};

/// The help for `device` with the bindings of `settings`: its keys, or the layout of
/// `controllerType` (an SDL controller type name; the default layout for one not rebound).
ControlsHelpLines ControlsHelpFor(UIEventSystem::Device device, const GameSettings& settings,
                                  const std::string& controllerType = "");

class ControlsHelp : public Component {
  public:
    Ref<UIText> moveText;
    Ref<UIText> actionText;

    void OnEnable() override;
    void Update() override;
    static void Register(Registry& r);

  private:
    std::string controllerType_;  // of the latest controller pressed
};

}  // namespace kelp
