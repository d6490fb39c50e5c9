#pragma once
// Opens and closes the top-up panel; the panel starts hidden.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class OpenTopup : public Component {
  public:
    /// The OpenTopup of the game running in `engine`, or null.
    static OpenTopup* Instance(Engine& engine);
    Ref<GameObject> TopupPanel;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void ShowUp();
    void Close();
    static void Register(Registry& r);

  private:
    bool signedIn_ = false;
};

}  // namespace kelp
