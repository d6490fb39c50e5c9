#pragma once
// Developer tools on the menu: wipe the progress, or open everything, then start the scene
// again so that every panel shows the new values.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class SoundManager;

class ResetData : public Component {
  public:
    SoundManager* soundManager = nullptr;

    void Start() override;
    /// Removes every key of the local store.
    void Reset();
    /// "WorldReached" 2147483647, "1".."99" 10000 and "WorldUnlocked" 1-3 10000.
    void UnlockAll();

    static void Register(Registry& r);

  private:
    void Restart();
};

}  // namespace kelp
