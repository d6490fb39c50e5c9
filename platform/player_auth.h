#pragma once
// Sign-in of a player (anonymous or by account) for the player services.
#include "platform/hosted_service.h"

namespace kelp {

class PlayerAuth : public HostedService {};

}  // namespace kelp
