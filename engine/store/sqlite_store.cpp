#include "engine/store/sqlite_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/page_salvage.h"
#include "engine/store/type_mismatch.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 2000;
// No declared type on value: SQLite keeps each value in its own storage class.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
constexpr const char* kTempSchema =
    "CREATE TEMP TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
// The purchase ledger: a table of its own, which deleting every key leaves alone.
constexpr const char* kLedgerSchema =
    "CREATE TABLE IF NOT EXISTS purchase_ledger(transaction_id TEXT PRIMARY KEY NOT NULL, "
    "product TEXT NOT NULL, amount INTEGER NOT NULL, time TEXT NOT NULL)";
constexpr const char* kTempLedgerSchema =
    "CREATE TEMP TABLE IF NOT EXISTS purchase_ledger(transaction_id TEXT PRIMARY KEY NOT NULL, "
    "product TEXT NOT NULL, amount INTEGER NOT NULL, time TEXT NOT NULL)";

// An empty view may carry a null pointer, which SQLite would bind as NULL rather than "".
int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    return sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(),
                               SQLITE_STATIC, SQLITE_UTF8);
}

// Resets a cached statement on every way out of a call.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~StatementUse() { sqlite3_reset(stmt_); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    sqlite3_stmt* stmt_;
};

// SQLite's messages (an integrity report above all) may span lines; a log line must not.
std::string OneLine(std::string_view text) {
    std::string out;
    for (char c : text) {
        bool blank = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        if (!blank) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The file or its folder does not let this process write.
bool IsNotWritable(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CANTOPEN;
}

// A write that the file, its folder or its disk does not take (not writable, full, failing),
// as opposed to a statement that fails.
bool IsRefusal(int rc) {
    int primary = rc & 0xff;
    return IsNotWritable(rc) || primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

std::string_view StorageClassName(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return store_detail::kInteger;
        case SQLITE_TEXT:
            return store_detail::kText;
        case SQLITE_FLOAT:
            return "a real";
        case SQLITE_BLOB:
            return "a blob";
        default:
            return "null";
    }
}

class SqliteStore final : public KeyValueStore {
  public:
    /// `readOnly` says why the file was opened for reading only; empty when it was not.
    SqliteStore(sqlite3* db, std::string path, std::string readOnly)
        : db_(db), path_(std::move(path)), readOnly_(std::move(readOnly)) {}

    ~SqliteStore() override {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        // Closing the last connection checkpoints the WAL into the main file.
        sqlite3_close_v2(db_);
    }

    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    /// Prepares the cached statements; returns SQLite's code.
    int Prepare() {
        static constexpr std::array<const char*, kStatementCount> kSql = {
            "SELECT value FROM kv WHERE key = ?1",
            "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)",
            "DELETE FROM kv WHERE key = ?1",
            "DELETE FROM kv",
            "SELECT transaction_id, product, amount, time FROM purchase_ledger "
            "WHERE transaction_id = ?1",
            "INSERT INTO purchase_ledger(transaction_id, product, amount, time) "
            "VALUES(?1, ?2, ?3, ?4)",
            "SELECT transaction_id, product, amount, time FROM purchase_ledger ORDER BY rowid",
        };
        for (std::size_t i = 0; i < kStatementCount; ++i) {
            int rc = sqlite3_prepare_v3(db_, kSql[i], -1, SQLITE_PREPARE_PERSISTENT,
                                        &statements_[i], nullptr);
            if (rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }

    bool HasKey(std::string_view key) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kSelect];
        StatementUse use(s);
        BindText(s, 1, key);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogFailure("read", key);
        return rc == SQLITE_ROW;
    }

    int32_t GetInt(std::string_view key, int32_t def) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kSelect];
        StatementUse use(s);
        BindText(s, 1, key);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) LogFailure("read", key);
            return def;
        }
        int type = sqlite3_column_type(s, 0);
        if (type == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(s, 0);
            if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
            store_detail::WarnWrongType(key, "an integer beyond 32 bits", store_detail::kInteger);
            return def;
        }
        store_detail::WarnWrongType(key, StorageClassName(type), store_detail::kInteger);
        return def;
    }

    std::string GetString(std::string_view key, std::string_view def) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kSelect];
        StatementUse use(s);
        BindText(s, 1, key);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) LogFailure("read", key);
            return std::string(def);
        }
        int type = sqlite3_column_type(s, 0);
        if (type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            int size = sqlite3_column_bytes(s, 0);
            return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
        }
        store_detail::WarnWrongType(key, StorageClassName(type), store_detail::kText);
        return std::string(def);
    }

    void SetInt(std::string_view key, int32_t value) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kReplace];
        StatementUse use(s);
        BindText(s, 1, key);
        sqlite3_bind_int(s, 2, value);
        Wrote(sqlite3_step(s), "write", key);
    }

    void SetString(std::string_view key, std::string_view value) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kReplace];
        StatementUse use(s);
        BindText(s, 1, key);
        BindText(s, 2, value);
        Wrote(sqlite3_step(s), "write", key);
    }

    void DeleteKey(std::string_view key) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kDelete];
        StatementUse use(s);
        BindText(s, 1, key);
        Wrote(sqlite3_step(s), "delete", key);
    }

    void DeleteAll() override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kDeleteAll];
        StatementUse use(s);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) {
            refused_.clear();
        } else if (!IsRefusal(rc) || FirstRefusal()) {
            log::Error("store: cannot delete every key in {}: {}", path_,
                       OneLine(sqlite3_errmsg(db_)));
        }
    }

    void Flush() override {
        std::lock_guard lock(mutex_);
        int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
        // Where writes are already known not to land, a checkpoint that cannot is no news.
        bool known = IsRefusal(rc) && (!readOnly_.empty() || !refused_.empty());
        if (rc != SQLITE_OK && !known) {
            log::Error("store: cannot checkpoint {}: {}", path_, OneLine(sqlite3_errmsg(db_)));
        }
    }

    BatchOutcome WriteBatch(const std::vector<StoreChange>& writes,
                            const LedgerEntry* entry) override {
        std::lock_guard lock(mutex_);
        int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            Wrote(rc, "write a batch with", writes.empty() ? "" : writes.front().key);
            return BatchOutcome::Failed;
        }
        auto rollback = [&](int code, std::string_view key) {
            // The failing statement's words, before the rollback replaces them.
            Wrote(code, "write", key);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return BatchOutcome::Failed;
        };
        if (entry) {
            sqlite3_stmt* s = statements_[kLedgerInsert];
            StatementUse use(s);
            BindText(s, 1, entry->transactionId);
            BindText(s, 2, entry->product);
            sqlite3_bind_int(s, 3, entry->amount);
            BindText(s, 4, entry->time);
            rc = sqlite3_step(s);
            if ((rc & 0xff) == SQLITE_CONSTRAINT &&
                sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_PRIMARYKEY) {
                sqlite3_reset(s);
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return BatchOutcome::KnownTransaction;
            }
            if (rc != SQLITE_DONE) return rollback(rc, "purchase " + entry->transactionId);
        }
        for (const StoreChange& w : writes) {
            const bool removal = std::holds_alternative<std::monostate>(w.value);
            sqlite3_stmt* s = statements_[removal ? kDelete : kReplace];
            StatementUse use(s);
            BindText(s, 1, w.key);
            if (const auto* v = std::get_if<int32_t>(&w.value))
                sqlite3_bind_int(s, 2, *v);
            else if (const auto* t = std::get_if<std::string>(&w.value))
                BindText(s, 2, *t);
            rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) return rollback(rc, w.key);
        }
        rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rollback(rc, writes.empty() ? "" : writes.front().key);
        refused_.clear();
        return BatchOutcome::Written;
    }

    std::optional<LedgerEntry> FindLedgerEntry(std::string_view transactionId) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kLedgerFind];
        StatementUse use(s);
        BindText(s, 1, transactionId);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return EntryAt(s);
        if (rc != SQLITE_DONE)
            log::Error("store: cannot read purchase \"{}\" from the ledger in {}: {}",
                       transactionId, path_, OneLine(sqlite3_errmsg(db_)));
        return std::nullopt;
    }

    std::vector<LedgerEntry> Ledger() override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kLedgerAll];
        StatementUse use(s);
        std::vector<LedgerEntry> out;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back(EntryAt(s));
        if (rc != SQLITE_DONE)
            log::Error("store: cannot read the purchase ledger in {}: {}", path_,
                       OneLine(sqlite3_errmsg(db_)));
        return out;
    }

    std::vector<Entry> Entries() override {
        std::lock_guard lock(mutex_);
        std::vector<Entry> out;
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM kv ORDER BY key", -1, &s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        for (; rc == SQLITE_ROW; rc = sqlite3_step(s)) {
            const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            Entry e{k ? std::string(k, static_cast<std::size_t>(sqlite3_column_bytes(s, 0))) : "",
                    {}};
            int type = sqlite3_column_type(s, 1);
            if (type == SQLITE_INTEGER) {
                sqlite3_int64 v = sqlite3_column_int64(s, 1);
                if (v >= INT32_MIN && v <= INT32_MAX) e.value = static_cast<int32_t>(v);
            } else if (type == SQLITE_TEXT) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
                e.value = t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s, 1)))
                            : std::string();
            }
            out.push_back(std::move(e));
        }
        if (rc != SQLITE_DONE)
            log::Error("store: cannot list the keys of {}: {}", path_,
                       OneLine(sqlite3_errmsg(db_)));
        sqlite3_finalize(s);
        return out;
    }

    std::string WriteProblem() const override {
        std::lock_guard lock(mutex_);
        return readOnly_.empty() ? refused_ : readOnly_;
    }

    /// Writes recovered rows, each value in the storage class it had, in one transaction.
    /// Returns SQLite's code.
    int Import(const std::vector<store_detail::SalvagedRow>& rows,
               const std::vector<LedgerEntry>& ledger = {}) {
        std::lock_guard lock(mutex_);
        int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        // The purchases already granted come along: without them a purchase the store hands
        // over again would be granted twice.
        for (const LedgerEntry& e : ledger) {
            sqlite3_stmt* l = statements_[kLedgerInsert];
            StatementUse use(l);
            BindText(l, 1, e.transactionId);
            BindText(l, 2, e.product);
            sqlite3_bind_int(l, 3, e.amount);
            BindText(l, 4, e.time);
            rc = sqlite3_step(l);
            // A damaged tree may lead over an entry twice; the first one stands.
            if (rc != SQLITE_DONE && (rc & 0xff) != SQLITE_CONSTRAINT) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return rc;
            }
        }
        sqlite3_stmt* s = statements_[kReplace];
        for (const store_detail::SalvagedRow& row : rows) {
            StatementUse use(s);
            BindText(s, 1, row.key);
            const store_detail::SalvagedValue& v = row.value;
            switch (v.type) {
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(s, 2, v.integer);
                    break;
                case SQLITE_FLOAT:
                    sqlite3_bind_double(s, 2, v.real);
                    break;
                case SQLITE_TEXT:
                    BindText(s, 2, v.bytes);
                    break;
                case SQLITE_BLOB:
                    sqlite3_bind_blob64(s, 2, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
                    break;
                default:
                    sqlite3_bind_null(s, 2);
                    break;
            }
            rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return rc;
            }
        }
        return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

  private:
    enum Statement : std::size_t {
        kSelect,
        kReplace,
        kDelete,
        kDeleteAll,
        kLedgerFind,
        kLedgerInsert,
        kLedgerAll,
        kStatementCount
    };

    static std::string ColumnText(sqlite3_stmt* s, int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                    : std::string();
    }

    static LedgerEntry EntryAt(sqlite3_stmt* s) {
        return {ColumnText(s, 0), ColumnText(s, 1), sqlite3_column_int(s, 2), ColumnText(s, 3)};
    }

    void LogFailure(std::string_view what, std::string_view key) {
        log::Error("store: cannot {} key \"{}\" in {}: {}", what, key, path_,
                   OneLine(sqlite3_errmsg(db_)));
    }

    // A refused write is said once (when opening, for a read-only file, or at the first
    // refusal), not once per write: the game writes often.
    void Wrote(int rc, std::string_view what, std::string_view key) {
        if (rc == SQLITE_DONE) {
            refused_.clear();
        } else if (!IsRefusal(rc)) {
            LogFailure(what, key);
        } else if (FirstRefusal()) {
            log::Error(
                "store: cannot {} key \"{}\" in {}: {}; progress cannot be saved (further "
                "refused writes are not logged)",
                what, key, path_, OneLine(sqlite3_errmsg(db_)));
        }
    }

    // Records a refusal; true when it is news.
    bool FirstRefusal() {
        if (!readOnly_.empty() || !refused_.empty()) return false;
        refused_ = fmt::format("the save file {} refuses writes ({})", path_,
                               OneLine(sqlite3_errmsg(db_)));
        return true;
    }

    mutable std::mutex mutex_;
    sqlite3* db_;
    std::string path_;
    const std::string readOnly_;
    std::string refused_;  // why the last write was refused; cleared by a write that lands
    std::array<sqlite3_stmt*, kStatementCount> statements_{};
};

bool IsDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

enum class Outcome { Ok, Damaged, Failed };

// How a file is opened: for writing (falling back to reading when the file cannot be written,
// as SQLite does by itself), or for reading only, as a file nothing changes. The second is the
// way to read a store whose folder cannot be written, where SQLite cannot make the files that
// share a write-ahead log between connections.
enum class Access { ReadWrite, Immutable };

struct Attempt {
    Outcome outcome = Outcome::Failed;
    std::unique_ptr<SqliteStore> store;
    std::string why;
    int code = SQLITE_OK;       // SQLite's code for the failure
    bool fileReadOnly = false;  // the file itself could only be opened for reading
};

// Runs one statement to completion; `rows` gets the first column of the first few rows.
int Run(sqlite3* db, const char* sql, std::string* rows = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    int count = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (rows && count < 3) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (count > 0) *rows += "; ";
            *rows += text ? text : "";
        }
        ++count;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// `path` as a file: URI, every byte that could mean something there escaped.
std::string FileUri(const std::string& path, const char* query) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += fmt::format("%{:02X}", c);
        }
    }
    return uri + "?" + query;
}

std::string FolderOf(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// `fileReadOnly`: for Immutable access, whether the file itself refused to be opened for
// writing (as a read-only opening cannot tell).
Attempt TryOpen(const std::string& path, Access access, bool fileReadOnly = false) {
    Attempt a;
    sqlite3* db = nullptr;
    // Our own mutex guards the connection, so SQLite's is not needed.
    int rc = access == Access::ReadWrite
                 ? sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr)
                 : sqlite3_open_v2(FileUri(path, "immutable=1").c_str(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        a.why = OneLine(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        a.code = rc;
        sqlite3_close_v2(db);
        return a;
    }
    a.fileReadOnly =
        access == Access::ReadWrite ? sqlite3_db_readonly(db, "main") == 1 : fileReadOnly;
    auto fail = [&](int code, std::string why) {
        a.outcome = IsDamage(code) ? Outcome::Damaged : Outcome::Failed;
        a.why = OneLine(why);
        a.code = code;
        sqlite3_close_v2(db);
        return std::move(a);
    };
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Until the file has passed the check, closing must not checkpoint anything into it:
    // a damaged file is kept exactly as found.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    std::string verdict;
    rc = Run(db, "PRAGMA integrity_check", &verdict);
    // The first read of the file failing as a plain error ("unsupported file format") means
    // its header makes no sense: damage too, not a reason to refuse to start.
    if ((rc & 0xff) == SQLITE_ERROR) return fail(SQLITE_NOTADB, sqlite3_errmsg(db));
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db));
    if (verdict != "ok") return fail(SQLITE_CORRUPT, "integrity check: " + verdict);

    // A sound database whose kv table is not ours counts as damaged too; look before writing
    // anything, so that it is kept as found.
    std::string tables;
    rc = Run(db, "SELECT count(*) FROM sqlite_master WHERE name = 'kv'", &tables);
    const bool hasTable = rc == SQLITE_OK && tables != "0";
    if (hasTable) {
        rc = Run(db, "SELECT key, value FROM kv LIMIT 0");
        if ((rc & 0xff) == SQLITE_ERROR) {
            return fail(SQLITE_NOTADB, fmt::format("unexpected layout: {}", sqlite3_errmsg(db)));
        }
    }
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db));

    bool readOnly = a.fileReadOnly || access == Access::Immutable;
    std::string refusal;  // SQLite's words when a file opened for writing takes no write
    if (!readOnly) {
        std::string mode;
        rc = Run(db, "PRAGMA journal_mode=WAL", &mode);
        if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db));
        if (mode != "wal") log::Warn("store: {} runs in journal mode {}, not wal", path, mode);
        rc = Run(db, "PRAGMA synchronous=NORMAL");
        if (rc == SQLITE_OK) rc = Run(db, kSchema);
        if (rc == SQLITE_OK) {
            // A file that takes no write and has no ledger yet gets one in memory; the probe
            // below finds out that it takes no write.
            rc = Run(db, kLedgerSchema);
            if (IsNotWritable(rc)) rc = Run(db, kTempLedgerSchema);
        }
        // Some files open for writing and still take no write (one whose header says only a
        // later SQLite may write it): find out now rather than at the first save, by a write
        // of a header field to the value it has, in a transaction that is rolled back.
        std::string version;
        if (rc == SQLITE_OK) rc = Run(db, "PRAGMA user_version", &version);
        if (rc == SQLITE_OK && Run(db, "BEGIN IMMEDIATE") == SQLITE_OK) {
            const std::string set =
                fmt::format("PRAGMA user_version={}", std::atoi(version.c_str()));
            int probe = Run(db, set.c_str());
            if (IsNotWritable(probe)) refusal = OneLine(sqlite3_errmsg(db));
            rc = Run(db, "ROLLBACK");
            if (!refusal.empty()) {
                readOnly = true;
                if (rc == SQLITE_OK) rc = Run(db, "PRAGMA query_only=1");
            }
        }
    } else {
        // Nothing can be written; an empty table in memory stands in for one the file lacks,
        // and query_only refuses writes to it as the file refuses them.
        rc = hasTable ? SQLITE_OK : Run(db, kTempSchema);
        std::string ledgers;
        if (rc == SQLITE_OK)
            rc = Run(db, "SELECT count(*) FROM sqlite_master WHERE name = 'purchase_ledger'",
                     &ledgers);
        if (rc == SQLITE_OK && ledgers == "0") rc = Run(db, kTempLedgerSchema);
        if (rc == SQLITE_OK) rc = Run(db, "PRAGMA query_only=1");
    }
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db));

    std::string readOnlyWhy;
    if (a.fileReadOnly) {
        readOnlyWhy = fmt::format("the save file {} is read-only", path);
    } else if (readOnly && ::access(FolderOf(path).c_str(), W_OK | X_OK) != 0) {
        readOnlyWhy =
            fmt::format("the folder {} holding the save file cannot be written", FolderOf(path));
    } else if (readOnly) {
        readOnlyWhy = fmt::format("the save file {} cannot be written", path);
        if (!refusal.empty()) readOnlyWhy += fmt::format(" ({})", refusal);
    }
    auto store = std::make_unique<SqliteStore>(db, path, std::move(readOnlyWhy));
    rc = store->Prepare();
    if (rc != SQLITE_OK) {
        a.outcome = IsDamage(rc) ? Outcome::Damaged : Outcome::Failed;
        a.why = OneLine(sqlite3_errmsg(db));
        a.code = rc;
        return a;  // the store closes the connection
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    a.outcome = Outcome::Ok;
    a.store = std::move(store);
    return a;
}

// --- Recovery of a damaged file ------------------------------------------------------------

struct Recovery {
    std::vector<store_detail::SalvagedRow> rows;
    std::vector<LedgerEntry> ledger;  // the purchase ledger's entries SQLite could read
    std::size_t unreadableEntries = 0;
    std::size_t unreadablePages = 0;
    std::string failure;  // why nothing could be read at all
};

enum class ReadOutcome { Complete, Partial, NotAStore };

std::optional<store_detail::SalvagedRow> RowAt(sqlite3_stmt* stmt) {
    store_detail::SalvagedRow row;
    if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT) return std::nullopt;
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    row.key.assign(key ? key : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    store_detail::SalvagedValue& v = row.value;
    v.type = sqlite3_column_type(stmt, 1);
    switch (v.type) {
        case SQLITE_INTEGER:
            v.integer = sqlite3_column_int64(stmt, 1);
            break;
        case SQLITE_FLOAT:
            v.real = sqlite3_column_double(stmt, 1);
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            v.bytes.assign(text ? text : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
            if (blob) v.bytes.assign(blob, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
            break;
        }
        default:
            break;
    }
    return row;
}

// The purchase ledger's entries up to the first damage; none when it has no ledger.
void ReadLedger(sqlite3* db, std::vector<LedgerEntry>* ledger) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT transaction_id, product, amount, time FROM purchase_ledger",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        auto text = [&](int column) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                     : std::string();
        };
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ledger->push_back({text(0), text(1), sqlite3_column_int(stmt, 2), text(3)});
    }
    sqlite3_finalize(stmt);
}

// Reads the table through SQLite, up to the first damage it meets.
ReadOutcome ReadThroughSqlite(const std::string& path, std::vector<store_detail::SalvagedRow>* rows,
                              std::vector<LedgerEntry>* ledger) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    ReadOutcome outcome = ReadOutcome::Partial;
    if (rc == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Run(db, "PRAGMA query_only=1");
        const bool schemaReads = Run(db, "SELECT count(*) FROM sqlite_master") == SQLITE_OK;
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                if (auto row = RowAt(stmt)) rows->push_back(std::move(*row));
            if (rc == SQLITE_DONE) outcome = ReadOutcome::Complete;
        } else if (schemaReads && (rc & 0xff) == SQLITE_ERROR) {
            // The schema reads, and has no table of ours: nothing here is the store's.
            outcome = ReadOutcome::NotAStore;
        }
        sqlite3_finalize(stmt);
        if (outcome != ReadOutcome::NotAStore) ReadLedger(db, ledger);
    }
    sqlite3_close_v2(db);
    return outcome;
}

// Copies the damaged file (and its log) to a scratch folder, so that reading it, which may
// rebuild the log's index, leaves what was moved aside exactly as it was found.
ReadOutcome ReadCopyThroughSqlite(const std::string& damaged,
                                  std::vector<store_detail::SalvagedRow>* rows,
                                  std::vector<LedgerEntry>* ledger) {
    std::error_code ec;
    std::string scratch = (fs::temp_directory_path(ec) / "kelp-store-recovery-XXXXXX").string();
    if (ec || ::mkdtemp(scratch.data()) == nullptr) return ReadOutcome::Partial;
    const std::string copy = scratch + "/store";
    bool copied = fs::copy_file(damaged, copy, ec);
    if (copied && fs::exists(damaged + "-wal", ec))
        copied = fs::copy_file(damaged + "-wal", copy + "-wal", ec);
    ReadOutcome outcome = copied ? ReadThroughSqlite(copy, rows, ledger) : ReadOutcome::Partial;
    fs::remove_all(scratch, ec);
    return outcome;
}

// Every row of the damaged file that can still be read: SQLite's reading when it gets through
// the whole table, else the rows decoded page by page, topped up with those SQLite read. Each
// key once: a damaged tree can lead SQLite over the same entries twice.
Recovery RecoverRows(const std::string& damaged) {
    Recovery r;
    std::unordered_set<std::string> keys;
    auto take = [&](std::vector<store_detail::SalvagedRow>& rows) {
        for (auto& row : rows)
            if (keys.insert(row.key).second) r.rows.push_back(std::move(row));
    };
    std::vector<store_detail::SalvagedRow> read;
    ReadOutcome outcome = ReadCopyThroughSqlite(damaged, &read, &r.ledger);
    take(read);
    if (outcome == ReadOutcome::Complete) return r;
    if (outcome == ReadOutcome::NotAStore) {
        r.failure = "it holds no store table";
        return r;
    }
    store_detail::PageSalvage salvage = store_detail::SalvagePages(damaged);
    r.unreadableEntries = salvage.unreadableEntries;
    r.unreadablePages = salvage.unreadablePages;
    r.failure = salvage.failure;
    take(salvage.rows);
    return r;
}

std::string RecoveryReport(const Recovery& r, std::size_t recovered) {
    std::string out = fmt::format("recovered {} keys, lost {}", recovered, r.unreadableEntries);
    if (r.unreadablePages > 0)
        out += fmt::format(" and whatever the {} unreadable pages held", r.unreadablePages);
    if (!r.failure.empty()) out += fmt::format(" (nothing could be read: {})", OneLine(r.failure));
    return out;
}

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

// Renames without ever replacing an existing file. Returns 0 or an errno value.
int RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
        // The file system cannot refuse to replace: check first instead.
#endif
    std::error_code ec;
    if (fs::exists(to, ec)) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Companion files that belong to the database and must travel with it.
constexpr std::array<const char*, 3> kCompanions = {"-wal", "-shm", "-journal"};

bool MoveAside(const std::string& path, std::string* aside, std::string* error) {
    const std::string base = path + ".damaged-" + Timestamp();
    for (int n = 0; n < 1000; ++n) {
        std::string target = n == 0 ? base : fmt::format("{}-{}", base, n);
        std::error_code ec;
        bool taken = fs::exists(target, ec);
        for (const char* c : kCompanions) taken = taken || fs::exists(target + c, ec);
        if (taken) continue;
        int err = RenameNoReplace(path, target);
        if (err == EEXIST) continue;
        if (err != 0) {
            *error = fmt::format("cannot move {} to {}: {}", path, target, std::strerror(err));
            return false;
        }
        for (const char* c : kCompanions) {
            if (!fs::exists(path + c, ec)) continue;
            // A journal left beside a fresh file would be replayed into it: stop here.
            err = RenameNoReplace(path + c, target + c);
            if (err != 0) {
                *error = fmt::format("moved {} to {} but cannot move {}{}: {}", path, target, path,
                                     c, std::strerror(err));
                return false;
            }
        }
        *aside = target;
        return true;
    }
    *error = fmt::format("no free name beside {}", base);
    return false;
}

}  // namespace

SqliteStoreOpenResult OpenSqliteStore(const std::string& path) {
    SqliteStoreOpenResult result;
    const fs::path file(path);
    if (file.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            result.error = fmt::format("cannot create the folder {} for the store: {}",
                                       file.parent_path().string(), ec.message());
            return result;
        }
    }
    // SQLite takes an empty file for a new database; say so rather than pass it silently.
    std::error_code ec;
    const bool empty = fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0 &&
                       (!fs::exists(path + "-wal", ec) || fs::file_size(path + "-wal", ec) == 0);

    Attempt attempt = TryOpen(path, Access::ReadWrite);
    if (attempt.outcome == Outcome::Failed && IsNotWritable(attempt.code) &&
        fs::is_regular_file(file, ec)) {
        // A folder that cannot be written still lets the file be read.
        Attempt reading = TryOpen(path, Access::Immutable, attempt.fileReadOnly);
        if (reading.outcome != Outcome::Failed) attempt = std::move(reading);
    }
    if (attempt.outcome == Outcome::Damaged) {
        std::string moveError;
        if (!MoveAside(path, &result.movedAsideTo, &moveError)) {
            result.error = fmt::format("the store {} is damaged ({}) and was left in place: {}",
                                       path, attempt.why, moveError);
            return result;
        }
        const std::string why = attempt.why;
        attempt = TryOpen(path, Access::ReadWrite);
        if (attempt.outcome != Outcome::Ok) {
            log::Error("store: {} is damaged ({}); moved it to {} but cannot start a fresh store",
                       path, why, result.movedAsideTo);
        } else {
            Recovery recovery = RecoverRows(result.movedAsideTo);
            int rc = attempt.store->Import(recovery.rows, recovery.ledger);
            std::size_t recovered = rc == SQLITE_OK ? recovery.rows.size() : 0;
            std::string report = RecoveryReport(recovery, recovered);
            if (rc == SQLITE_OK && !recovery.ledger.empty())
                report += fmt::format("; kept {} granted purchases", recovery.ledger.size());
            if (rc != SQLITE_OK) {
                report += fmt::format("; the {} readable keys could not be written: {}",
                                      recovery.rows.size(), sqlite3_errstr(rc));
            }
            log::Error("store: {} is damaged ({}); moved it to {} and started a fresh store: {}",
                       path, why, result.movedAsideTo, report);
        }
    }
    if (attempt.outcome != Outcome::Ok) {
        result.error = fmt::format("cannot open the store {}: {}", path, attempt.why);
        return result;
    }
    if (empty) log::Info("store: {} is empty (0 bytes); starting a new store", path);
    if (std::string problem = attempt.store->WriteProblem(); !problem.empty())
        log::Error("store: progress cannot be saved: {}", problem);
    result.store = std::move(attempt.store);
    return result;
}

}  // namespace kelp
