#pragma once
// PlayerAuth and CloudSave over a PlayerBackend: each operation is a job on one worker thread
// shared by both (so a save asked for after a sign-in runs after it), and its outcome is
// posted to the caller's completion queue. The session's tokens stay on the worker; the
// player id the game sees, the services' state and the events change only when a completion
// is applied on the main thread. A request whose access token has lapsed renews the session
// once; when that fails too the session has expired (the Expired event).
#include <memory>
#include <string>

#include "platform/backend/player_backend.h"
#include "platform/cloud_save.h"
#include "platform/player_auth.h"

namespace kelp {

struct PlayerServices {
    std::shared_ptr<PlayerAuth> auth;
    std::shared_ptr<CloudSave> cloudSave;
};

/// `dataDir` holds the installation secret.
/// `sameEveryRun`: as for MakeBackendServices.
PlayerServices MakePlayerServices(std::shared_ptr<PlayerBackend> backend, std::string dataDir,
                                  bool sameEveryRun = false);

}  // namespace kelp
