#pragma once
// The local store on one SQLite file: WAL journal, each write its own transaction,
// Flush = a full checkpoint. A damaged file is moved aside (kept as found) and a fresh one
// starts with every row that could still be read from it. A file that cannot be written is
// opened for reading, and the store says why it cannot save (WriteProblem).
#include <memory>
#include <string>

#include "engine/store/key_value_store.h"

namespace kelp {

struct SqliteStoreOpenResult {
    std::unique_ptr<KeyValueStore> store;  // null only when no file could be created at all
    std::string movedAsideTo;              // where a damaged file went; empty if none
    std::string error;                     // why the store could not be opened
};

/// Opens (or creates) the store file at `path`. Runs an integrity check first. Logs one line
/// for a damaged file (with how many keys were recovered and lost), an empty one, or one that
/// cannot be written.
SqliteStoreOpenResult OpenSqliteStore(const std::string& path);

}  // namespace kelp
