#include "engine/store/sqlite_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <utility>

#include "engine/core/log.h"
#include "engine/store/type_mismatch.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 2000;
// No declared type on value: SQLite keeps each value in its own storage class.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";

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
    SqliteStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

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
        if (sqlite3_step(s) != SQLITE_DONE) LogFailure("write", key);
    }

    void SetString(std::string_view key, std::string_view value) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kReplace];
        StatementUse use(s);
        BindText(s, 1, key);
        BindText(s, 2, value);
        if (sqlite3_step(s) != SQLITE_DONE) LogFailure("write", key);
    }

    void DeleteKey(std::string_view key) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kDelete];
        StatementUse use(s);
        BindText(s, 1, key);
        if (sqlite3_step(s) != SQLITE_DONE) LogFailure("delete", key);
    }

    void DeleteAll() override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statements_[kDeleteAll];
        StatementUse use(s);
        if (sqlite3_step(s) != SQLITE_DONE) {
            log::Error("store: cannot delete every key in {}: {}", path_, sqlite3_errmsg(db_));
        }
    }

    void Flush() override {
        std::lock_guard lock(mutex_);
        int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            log::Error("store: cannot checkpoint {}: {}", path_, sqlite3_errmsg(db_));
        }
    }

  private:
    enum Statement : std::size_t { kSelect, kReplace, kDelete, kDeleteAll, kStatementCount };

    void LogFailure(std::string_view what, std::string_view key) {
        log::Error("store: cannot {} key \"{}\" in {}: {}", what, key, path_, sqlite3_errmsg(db_));
    }

    std::mutex mutex_;
    sqlite3* db_;
    std::string path_;
    std::array<sqlite3_stmt*, kStatementCount> statements_{};
};

bool IsDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

enum class Outcome { Ok, Damaged, Failed };

struct Attempt {
    Outcome outcome = Outcome::Failed;
    std::unique_ptr<SqliteStore> store;
    std::string why;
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

Attempt TryOpen(const std::string& path) {
    Attempt a;
    sqlite3* db = nullptr;
    // Our own mutex guards the connection, so SQLite's is not needed.
    int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        a.why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return a;
    }
    auto fail = [&](int code, std::string why) {
        a.outcome = IsDamage(code) ? Outcome::Damaged : Outcome::Failed;
        a.why = std::move(why);
        sqlite3_close_v2(db);
        return std::move(a);
    };
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Until the file has passed the check, closing must not checkpoint anything into it:
    // a damaged file is kept exactly as found.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    std::string verdict;
    rc = Run(db, "PRAGMA integrity_check", &verdict);
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db));
    if (verdict != "ok") return fail(SQLITE_CORRUPT, "integrity check: " + verdict);

    // A sound database whose kv table is not ours counts as damaged too; look before writing
    // anything, so that it is kept as found.
    std::string tables;
    rc = Run(db, "SELECT count(*) FROM sqlite_master WHERE name = 'kv'", &tables);
    if (rc == SQLITE_OK && tables != "0") {
        rc = Run(db, "SELECT key, value FROM kv LIMIT 0");
        if ((rc & 0xff) == SQLITE_ERROR) {
            return fail(SQLITE_NOTADB, fmt::format("unexpected layout: {}", sqlite3_errmsg(db)));
        }
    }
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db));

    std::string mode;
    rc = Run(db, "PRAGMA journal_mode=WAL", &mode);
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db));
    if (mode != "wal") log::Warn("store: {} runs in journal mode {}, not wal", path, mode);
    rc = Run(db, "PRAGMA synchronous=NORMAL");
    if (rc == SQLITE_OK) rc = Run(db, kSchema);
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db));

    auto store = std::make_unique<SqliteStore>(db, path);
    rc = store->Prepare();
    if (rc != SQLITE_OK) {
        a.outcome = IsDamage(rc) ? Outcome::Damaged : Outcome::Failed;
        a.why = sqlite3_errmsg(db);
        return a;  // the store closes the connection
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    a.outcome = Outcome::Ok;
    a.store = std::move(store);
    return a;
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

    Attempt attempt = TryOpen(path);
    if (attempt.outcome == Outcome::Damaged) {
        std::string moveError;
        if (!MoveAside(path, &result.movedAsideTo, &moveError)) {
            result.error = fmt::format("the store {} is damaged ({}) and was left in place: {}",
                                       path, attempt.why, moveError);
            return result;
        }
        log::Error("store: {} is damaged ({}); moved it to {} and started a fresh store", path,
                   attempt.why, result.movedAsideTo);
        attempt = TryOpen(path);
    }
    if (attempt.outcome != Outcome::Ok) {
        result.error = fmt::format("cannot open the store {}: {}", path, attempt.why);
        return result;
    }
    result.store = std::move(attempt.store);
    return result;
}

}  // namespace kelp
