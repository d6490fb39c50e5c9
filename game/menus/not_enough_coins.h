#pragma once
// The "not enough" panel that the shop and the conversion panels show when a price is more
// than the player holds.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class NotEnoughCoins : public Component {
  public:
    /// The NotEnoughCoins of the game running in `engine`, or null.
    static NotEnoughCoins* Instance(Engine& engine);

    Ref<GameObject> Panel;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShowUp();
    void Close();

    static void Register(Registry& r);
};

}  // namespace kelp
