#pragma once
// Two placeholders of the ad setup that scenes may carry; they do nothing.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class AdsManager : public Component {
  public:
    static void Register(Registry& r) { r.Register<AdsManager>("AdsManager"); }
};

class Adcontrol : public Component {
  public:
    static void Register(Registry& r) { r.Register<Adcontrol>("Adcontrol"); }
};

}  // namespace kelp
