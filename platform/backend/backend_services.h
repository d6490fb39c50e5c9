#pragma once
// The account service and the progress record over an AccountBackend: each operation is a
// job on one worker thread shared by both (so they run in the order asked), and its outcome
// is posted to the caller's completion queue. The session's tokens stay on the worker; the
// signed-in user the game sees changes only when a completion is applied on the main thread.
// A record request whose access token has lapsed renews the session once and tries again.
#include <memory>

#include "platform/account_service.h"
#include "platform/backend/account_backend.h"
#include "platform/progress_record.h"

namespace kelp {

struct BackendServices {
    std::shared_ptr<AccountService> accounts;
    std::shared_ptr<ProgressRecord> record;
};

/// `sameEveryRun`: the requests run in the asking call, so that a headless run or a replay
/// sees every answer at the same frame each time (the frame waits for them).
BackendServices MakeBackendServices(std::shared_ptr<AccountBackend> backend,
                                    bool sameEveryRun = false);

}  // namespace kelp
