#pragma once
// The player's key-value save kept by the server.
#include "platform/hosted_service.h"

namespace kelp {

class CloudSave : public HostedService {};

}  // namespace kelp
