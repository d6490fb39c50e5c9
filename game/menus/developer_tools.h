#pragma once
// Where the menu's Developer section goes: it is built from its template, under this object,
// only when the setting "developer.tools" (or --dev-tools) is on. Otherwise it is not in the
// scene at all, so no key, click or replay can reach it.
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"

namespace kelp {

class DeveloperTools : public Component {
  public:
    TemplateRef section;

    void Awake() override;
    /// The section built, or null while the tools are off.
    GameObject* built() const { return built_; }

    static void Register(Registry& r);

  private:
    GameObject* built_ = nullptr;
};

}  // namespace kelp
