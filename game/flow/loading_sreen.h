#pragma once
// The loading screen that every scene change shows.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class LoadingSreen : public Component {
  public:
    static inline LoadingSreen* Instance = nullptr;

    /// Registers itself and hides its object.
    void Awake() override;
    void OnDestroy() override;
    /// Shows the current scene's loading screen until the scene is replaced.
    static void Show();

    static void Register(Registry& r) { r.Register<LoadingSreen>("LoadingSreen"); }
};

}  // namespace kelp
