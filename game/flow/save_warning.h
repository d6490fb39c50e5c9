#pragma once
// Tells the player, where they look (over the start card and the HUD), that progress is not
// being saved: the local store cannot be written. The text stays empty while saving works.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIText;

class SaveWarning : public Component {
  public:
    Ref<UIText> message;
    /// Seconds between looks at the store (a disk can fill up during play).
    float checkEvery = 1.0f;

    void Start() override;
    void Update() override;
    static void Register(Registry& r);

  private:
    void Show();
    float nextCheck_ = 0;
};

}  // namespace kelp
