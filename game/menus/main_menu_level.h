#pragma once
// A level button of a world's level group: playable up to the world's highest open level, and
// only when the level's scene is in the game's scene list.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIText;

class MainMenu_Level : public Component {
  public:
    int worldNumber = 1;
    int levelNumber = 1;
    std::string loadscene = "Level Name";
    Ref<UIText> TextLevel;
    Ref<GameObject> Locked;

    /// Shown: reads the world's progress again.
    void OnEnable() override;
    void LoadScene();
    /// Whether the button is playable now (read at the last show).
    bool playable() const { return playable_; }

    static void Register(Registry& r);

  private:
    bool playable_ = false;
};

}  // namespace kelp
