#pragma once
// An object kept alive across scene loads, once: a second copy (the menu scene loaded again)
// removes its own object. The equipment itself reaches the level through the store keys.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class CharacterHolder : public Component {
  public:
    /// The CharacterHolder of the game running in `engine`, or null.
    static CharacterHolder* Instance(Engine& engine);

    void Awake() override;
    void OnDestroy() override;
    static void Register(Registry& r);

  private:
    bool signedIn_ = false;
};

}  // namespace kelp
