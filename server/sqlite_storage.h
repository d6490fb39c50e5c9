#pragma once
// Storage on one SQLite file: WAL with synchronous=FULL (a committed transaction survives a
// crash and a power cut), one connection per worker, write transactions begun IMMEDIATE and
// taken in turn. The schema is migrated by number when opened; a file holding a newer schema
// than this build knows, or one that is not a sound database, is refused and left as it is.
#include <memory>
#include <stdexcept>
#include <string>

#include "server/storage.h"

namespace kelp::server {

/// The file cannot be used: the message says which and why ("... is not a database").
struct StorageOpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SqliteOptions {
    std::string path;
    /// Connections kept open; a worker holds one for the length of a transaction.
    int connections = 8;
    /// How long a transaction waits for the file (or for another writer) before giving up.
    int busyTimeoutMs = 5000;
    /// synchronous=FULL: a commit survives a power cut. Off (NORMAL) only for benches that
    /// compare with stores that run so.
    bool durableCommits = true;
};

/// Turns SQLite's memory statistics off: they take one process-wide mutex on every allocation,
/// which many workers then queue on. Call before the process opens any database (later it
/// changes nothing).
void PrepareSqlite();

/// The schema version this build writes.
int SqliteSchemaVersion();

/// Opens (creating when missing) and migrates; throws StorageOpenError.
std::unique_ptr<Storage> OpenSqliteStorage(const SqliteOptions& options);

}  // namespace kelp::server
