#pragma once
// A marker that levels place on path objects; it has no behaviour and nothing reads it.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class PathDefinition : public Component {
  public:
    static void Register(Registry& r) { r.Register<PathDefinition>("PathDefinition"); }
};

}  // namespace kelp
