/*
 * Picks the log wording from the failure's code alone: IsRequestFailure selects the request line,
 * and any other code gets the authentication line.
 */
#include "game/accounts/player_failures.h"

#include "engine/core/log.h"

namespace kelp {

void LogPlayerFailure(const AsyncOperation& failed) {
    if (IsRequestFailure(failed.code()))
        log::Error("RequestFailedException: {} ({})", failed.error(), failed.code());
    else
        log::Error("AuthenticationException: {} ({})", failed.error(), failed.code());
}

}  // namespace kelp
