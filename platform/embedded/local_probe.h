#pragma once
// The "local" backend: the game runs on its embedded services, which are always there, so
// the probe always answers (at the poll after the first, as a remote one could at the soonest).
#include <memory>
#include <string>

#include "platform/backend_probe.h"

namespace kelp {

class LocalProbe final : public BackendProbe {
  public:
    std::string_view kind() const override { return "embedded"; }
    std::unique_ptr<ProbeCall> Start() override;
    int started = 0;
};

}  // namespace kelp
