#pragma once
// How the anonymous sign-in's failures are logged: a request failure (no answer) or an
// authentication failure (the service refused), each as its exception line.
#include "engine/core/async_operation.h"
#include "platform/player_auth.h"

namespace kelp {

void LogPlayerFailure(const AsyncOperation& failed);

}  // namespace kelp
