#pragma once
// The start menu's sound switch: all sound off (master volume 0) or on (1), for this run only.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"

namespace kelp {

class SoundManager;
class UIImage;

class MainMenu_StartMenu : public Component {
  public:
    Ref<UIImage> soundImage;
    SpriteRef soundOn;
    SpriteRef soundOff;
    SoundManager* soundManager = nullptr;

    void Start() override;
    void TurnSound();

    static void Register(Registry& r);
};

}  // namespace kelp
