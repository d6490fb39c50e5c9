#pragma once
// Reads the store's rows straight from the pages of a damaged SQLite file, without following
// its b-tree: every page that still decodes as a page of the key-value table gives up its rows,
// whatever happened to the pages around it (a scribbled page, a lost header page, a cut-off
// tail). Committed frames of the write-ahead log beside the file take the place of the pages
// they replace, as SQLite would read them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelp::store_detail {

/// One value as SQLite stored it: `type` is SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT,
/// SQLITE_BLOB or SQLITE_NULL; `bytes` holds a text's or a blob's bytes.
struct SalvagedValue {
    int type = 0;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

struct SalvagedRow {
    std::string key;
    SalvagedValue value;
};

struct PageSalvage {
    std::vector<SalvagedRow> rows;  // one per key
    /// Entries found on a readable page whose bytes no longer decode.
    std::size_t unreadableEntries = 0;
    /// Pages inside the database that hold nothing decodable (scribbled, zeroed or cut off);
    /// how many entries they held is unknown.
    std::size_t unreadablePages = 0;
    /// Why nothing at all could be read (empty when the pages were scanned).
    std::string failure;
};

/// Salvages the rows of the `kv(key TEXT PRIMARY KEY, value) WITHOUT ROWID` table from the
/// database file at `path` and its `-wal`, if any. Only reads: neither file is changed.
PageSalvage SalvagePages(const std::string& path);

}  // namespace kelp::store_detail
