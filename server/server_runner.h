#pragma once
// One run of kelp-server: open storage, bind, write the port file, serve until SIGTERM or
// SIGINT, then finish the requests in flight and the mail queued, and close storage.
#include "server/server_config.h"

namespace kelp::server {

/// Call first in main, before any thread starts: every thread then leaves SIGTERM and SIGINT
/// to the one that waits for them, and a peer closing a socket is an error, not a signal.
void PrepareSignals();

/// Runs the server; returns the process exit code (0 after a signalled stop).
int RunServer(const ServerConfig& config);

}  // namespace kelp::server
