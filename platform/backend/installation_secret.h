#pragma once
// The installation's own secret, by which its anonymous player signs in: 32 random bytes from
// libsodium as hex, in a file of its own (mode 0600) in the data directory, apart from the
// local store so that resetting the store keeps the player. Never logged.
#include <string>

namespace kelp {

/// The secret in `dir`/installation-secret, made at the first call; empty with `error` set
/// when it cannot be read or made.
std::string InstallationSecret(const std::string& dir, std::string& error);

}  // namespace kelp
