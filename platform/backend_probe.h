#pragma once
// Whether the game's backend answers.
#include "platform/hosted_service.h"

namespace kelp {

class BackendProbe : public HostedService {};

}  // namespace kelp
