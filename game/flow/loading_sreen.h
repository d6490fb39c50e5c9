#pragma once
// The loading screen that every scene change shows.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class LoadingSreen : public Component {
  public:
    /// The LoadingSreen of the game running in `engine`, or null.
    static LoadingSreen* Instance(Engine& engine);

    /// Registers itself and hides its object.
    void Awake() override;
    void OnDestroy() override;
    /// Shows the loading screen of the game running in `engine` until the scene is replaced.
    static void Show(Engine& engine);

    static void Register(Registry& r) { r.Register<LoadingSreen>("LoadingSreen"); }
};

}  // namespace kelp
