#pragma once
// The local store on one SQLite file: WAL journal, each write its own transaction,
// Flush = a full checkpoint. A damaged file is moved aside (kept) before a fresh one starts.
#include <memory>
#include <string>

#include "engine/store/key_value_store.h"

namespace kelp {

struct SqliteStoreOpenResult {
    std::unique_ptr<KeyValueStore> store;  // null only when no file could be created at all
    std::string movedAsideTo;              // where a damaged file went; empty if none
    std::string error;                     // why the store could not be opened
};

/// Opens (or creates) the store file at `path`. Runs an integrity check first.
SqliteStoreOpenResult OpenSqliteStore(const std::string& path);

}  // namespace kelp
