#pragma once
// Storage on PostgreSQL through libpqxx: a pool of connections, one per worker. Several
// kelp-servers may share one database. Write transactions are taken in turn across all of them
// (a transaction-scoped advisory lock, then READ COMMITTED), which gives the same order of
// writes as one SQLite file and leaves no serialisation failure to retry; uniqueness (the
// lower-cased e-mail, the (issuer, subject) pair) is kept by the database's own indexes. The
// schema is migrated by number under a session advisory lock when opened; a database holding a
// newer schema than this build knows is refused and left as it is. A lost connection answers
// StorageUnavailable and is opened again for the next transaction.
#include <memory>
#include <string>

#include "server/sqlite_storage.h"  // StorageOpenError
#include "server/storage.h"

namespace kelp::server {

struct PostgresOptions {
    /// A libpq URL: postgresql://[user@]host[:port]/db?... or postgresql:///db?host=SOCKETDIR.
    std::string url;
    int connections = 8;
    /// How long a transaction waits for the write turn (or a lock) before giving up.
    int busyTimeoutMs = 5000;
};

/// Whether `db` names a PostgreSQL database rather than a file.
bool IsPostgresUrl(const std::string& db);

/// The schema version this build writes (the same numbering as the SQLite schema).
int PostgresSchemaVersion();

/// Connects, migrates and fills the pool; throws StorageOpenError.
std::unique_ptr<Storage> OpenPostgresStorage(const PostgresOptions& options);

}  // namespace kelp::server
