/*
 * Keeps accounts, sessions, tokens, throttles, saved records and cloud items in one SQLite file.
 * Opening checks the file, brings its schema up to date and fills a pool of connections. Run()
 * then takes the write turn if needed, leases a connection, begins a transaction and passes the
 * caller's function a SqliteTx, whose methods run their SQL through Query on statements cached by
 * the Connection. The transaction commits when that function returns and rolls back when it
 * throws. Connection::Fail sorts errors into those worth repeating later and the rest, and marks
 * connections that must be replaced.
 */
#include "server/sqlite_storage.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelp::server {
namespace {

// Numbered migrations: entry i takes the schema from version i to i + 1.
constexpr std::array<const char*, 3> kMigrations = {
    R"sql(
CREATE TABLE users(
    id INTEGER PRIMARY KEY,
    uid TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL);
CREATE TABLE password_logins(
    user_id INTEGER PRIMARY KEY REFERENCES users(id),
    email TEXT NOT NULL,
    email_lower TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL);
CREATE TABLE sessions(
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id),
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    revoked_at INTEGER);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE access_tokens(
    hash BLOB PRIMARY KEY,
    session_id INTEGER NOT NULL REFERENCES sessions(id),
    expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX access_tokens_by_session ON access_tokens(session_id);
CREATE TABLE refresh_tokens(
    hash BLOB PRIMARY KEY,
    session_id INTEGER NOT NULL REFERENCES sessions(id),
    expires_at INTEGER NOT NULL,
    spent_at INTEGER) WITHOUT ROWID;
CREATE INDEX refresh_tokens_by_session ON refresh_tokens(session_id);
CREATE TABLE reset_tokens(
    hash BLOB PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id),
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    consumed_at INTEGER) WITHOUT ROWID;
CREATE INDEX reset_tokens_by_user ON reset_tokens(user_id);
CREATE TABLE throttles(
    scope TEXT NOT NULL,
    subject BLOB NOT NULL,
    window_start INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY(scope, subject)) WITHOUT ROWID;
CREATE TABLE record_items(
    user_id INTEGER NOT NULL REFERENCES users(id),
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    version INTEGER NOT NULL,
    revision INTEGER NOT NULL,
    saved_at INTEGER NOT NULL,
    history TEXT NOT NULL,
    UNIQUE(user_id, key));
)sql",
    R"sql(
CREATE TABLE identities(
    user_id INTEGER NOT NULL REFERENCES users(id),
    issuer TEXT NOT NULL,
    subject TEXT NOT NULL,
    email TEXT NOT NULL DEFAULT '',
    PRIMARY KEY(issuer, subject)) WITHOUT ROWID;
CREATE INDEX identities_by_user ON identities(user_id);
)sql",
    R"sql(
ALTER TABLE sessions ADD COLUMN kind TEXT NOT NULL DEFAULT 'account';
ALTER TABLE sessions ADD COLUMN environment TEXT NOT NULL DEFAULT '';
CREATE TABLE cloud_items(
    user_id INTEGER NOT NULL REFERENCES users(id),
    environment TEXT NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    saved_at INTEGER NOT NULL,
    PRIMARY KEY(user_id, environment, key)) WITHOUT ROWID;
)sql",
};

// Result codes after which the request may be repeated later: the file is busy, the disk
// failed or filled, or the file went away. A connection that saw one is opened again.
bool IsUnavailable(int rc) {
    // Extended codes carry their primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
    // 517 & 0xFF is 5, SQLITE_BUSY.
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_READONLY:
        case SQLITE_PROTOCOL:
        case SQLITE_NOMEM:
        case SQLITE_PERM:
            return true;
        default:
            return false;
    }
}

// One SQLite handle with its prepared statements. The handle is opened without SQLite's own mutex,
// so one thread at a time may use it; the pool keeps to this by handing it to a single Lease.
class Connection {
  public:
    explicit Connection(sqlite3* db) : db_(db) {}
    ~Connection() {
        // Statements go first: sqlite3_close_v2 would otherwise leave the handle half alive until
        // the last of them is finalized.
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    bool broken() const { return broken_; }

    // Call this before anything else touches the handle, because sqlite3_errmsg describes the
    // latest call. Codes that IsUnavailable accepts become StorageUnavailable; others, such as a
    // broken constraint, become a plain runtime_error.
    [[noreturn]] void Fail(int rc, std::string_view what) {
        std::string text = fmt::format("{}: {} ({})", what, sqlite3_errmsg(db_), rc);
        if (IsUnavailable(rc)) {
            // Busy and locked say nothing against the handle, so it stays in use. After the other
            // codes the Lease drops it instead of returning it to the pool.
            if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) broken_ = true;
            throw StorageUnavailable(text);
        }
        throw std::runtime_error(text);
    }

    // The cache is keyed by the pointer, not by the text. Pass only string literals: a temporary
    // buffer could later hold other SQL at the same address and get the wrong statement back. The
    // same text at two addresses merely takes two entries.
    sqlite3_stmt* Prepare(const char* sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) Fail(rc, "prepare");
        cache_.emplace(sql, stmt);
        return stmt;
    }

    // Runs all the statements in the text and caches nothing. That suits the migrations, which
    // hold many statements each, and SQL built at run time, whose pointer must not enter the
    // cache.
    void Exec(const char* sql) {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) Fail(rc, sql);
    }

    /// Runs a statement without results from the cache (BEGIN, COMMIT: every transaction's).
    void Step(const char* sql) {
        sqlite3_stmt* stmt = Prepare(sql);
        const int rc = sqlite3_step(stmt);
        // Reset comes before the check so that a failed statement isn't left active. It reports
        // the same error again, so Fail still finds the right message.
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(rc, sql);
    }

  private:
    sqlite3* db_;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
    bool broken_ = false;
};

// One use of a cached statement: parameters bound in order, reset on every way out.
class Query {
  public:
    // Two live Query objects with the same SQL pointer on one connection would share a statement
    // and upset each other's position and parameters. Let one go out of scope before making the
    // next.
    Query(Connection& c, const char* sql) : c_(c), stmt_(c.Prepare(sql)) {}
    ~Query() {
        sqlite3_reset(stmt_);
        // A reset alone keeps the bound values, and a later use that bound too few would silently
        // run with the old ones.
        sqlite3_clear_bindings(stmt_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Parameters count from 1, so the first Bind fills ?1, the second ?2. The calls follow these
    // numbers, not the places in the SQL: an UPDATE may mention ?2 first and still take the id as
    // its first Bind.
    Query& Bind(int64_t v) { return Check(sqlite3_bind_int64(stmt_, ++index_, v)); }
    Query& Bind(std::string_view v) {
        // An empty view may carry a null pointer, which SQLite would bind as NULL.
        return Check(sqlite3_bind_text64(stmt_, ++index_, v.empty() ? "" : v.data(), v.size(),
                                         SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    Query& Bind(const TokenHash& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the argument need not outlive this
        // call.
        return Check(sqlite3_bind_blob(stmt_, ++index_, v.data(), int(v.size()), SQLITE_TRANSIENT));
    }

    /// True while there is a row.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        c_.Fail(rc, "step");
    }
    /// Steps once; false (and nothing thrown) on a UNIQUE or PRIMARY KEY violation.
    bool StepUnique() {
        // Relies on the extended result codes switched on in Connect. Without them each constraint
        // failure would be 19; with them a UNIQUE violation is 2067 and a primary key one 1555,
        // while a foreign key failure, 787, still throws.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return false;
        c_.Fail(rc, "step");
    }
    // One step completes an INSERT, UPDATE or DELETE. A duplicate key throws here; use StepUnique
    // where it is an expected answer.
    void Run() { Step(); }

    // Columns count from 0, unlike the parameters.
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string Text(int col) const {
        // The text is fetched before its length, because the fetch may convert the value and so
        // change the length. NULL becomes an empty string; use IsNull where the two must differ.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, col))) : std::string();
    }

  private:
    Query& Check(int rc) {
        if (rc != SQLITE_OK) c_.Fail(rc, "bind");
        return *this;
    }
    Connection& c_;
    sqlite3_stmt* stmt_;
    int index_ = 0;
};

// Lives for one Run() and works inside the transaction opened there. The methods don't begin or
// commit, so all the calls made by one function passed to Run() take effect together or not at
// all.
class SqliteTx final : public StorageTx {
  public:
    explicit SqliteTx(Connection& c) : c_(c) {}

    // Returns no id when the email is taken, found either by the lookup or by the unique index. A
    // duplicate uid isn't such a case: the users row goes in through Run(), which throws.
    std::optional<int64_t> InsertAccount(const NewAccount& a) override {
        {
            Query taken(c_, "SELECT 1 FROM password_logins WHERE email_lower = ?1");
            if (taken.Bind(a.emailLower).Step()) return std::nullopt;
        }
        // The unique index decides under any concurrency; the savepoint takes the user row
        // back with a refused login row.
        c_.Exec("SAVEPOINT new_account");
        try {
            Query user(c_, "INSERT INTO users(uid, display_name, created_at) VALUES(?1, ?2, ?3)");
            user.Bind(a.uid).Bind(a.displayName).Bind(a.createdAt).Run();
            // The id column is an INTEGER PRIMARY KEY and therefore the rowid. It is read right
            // after the insert, before another one can replace it.
            const int64_t id = sqlite3_last_insert_rowid(c_.db());
            Query login(c_,
                        "INSERT INTO password_logins(user_id, email, email_lower, password_hash) "
                        "VALUES(?1, ?2, ?3, ?4)");
            if (!login.Bind(id)
                     .Bind(a.email)
                     .Bind(a.emailLower)
                     .Bind(a.passwordHash)
                     .StepUnique()) {
                // ROLLBACK TO undoes the users row but leaves the savepoint open, and RELEASE then
                // removes it. The surrounding transaction goes on, so the caller can still write
                // and commit after a refusal.
                c_.Exec("ROLLBACK TO new_account");
                c_.Exec("RELEASE new_account");
                return std::nullopt;
            }
            c_.Exec("RELEASE new_account");
            return id;
        } catch (...) {
            // Called directly, not through Exec, so that a second failure can't replace the
            // exception in flight. If SQLite has already rolled back the whole transaction, these
            // two simply fail.
            sqlite3_exec(c_.db(), "ROLLBACK TO new_account", nullptr, nullptr, nullptr);
            sqlite3_exec(c_.db(), "RELEASE new_account", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Compares with the email_lower column, so the caller must pass the address already lowered.
    // An account without a password login isn't found here.
    std::optional<AccountRow> AccountByEmail(std::string_view emailLower) override {
        Query q(c_,
                "SELECT u.id, u.uid, p.email, u.display_name, p.password_hash, u.created_at "
                "FROM password_logins p JOIN users u ON u.id = p.user_id WHERE p.email_lower = ?1");
        if (!q.Bind(emailLower).Step()) return std::nullopt;
        return AccountRow{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Int(5)};
    }

    // The outer joins also find accounts without a password login. The login's email is preferred
    // to the identity's, and columns that are NULL come back as empty strings, the password hash
    // among them.
    std::optional<AccountRow> AccountById(int64_t id) override {
        Query q(c_,
                "SELECT u.id, u.uid, coalesce(p.email, i.email), u.display_name, p.password_hash, "
                "u.created_at FROM users u LEFT JOIN password_logins p ON p.user_id = u.id "
                "LEFT JOIN identities i ON i.user_id = u.id WHERE u.id = ?1");
        if (!q.Bind(id).Step()) return std::nullopt;
        return AccountRow{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Int(5)};
    }

    void SetDisplayName(int64_t userId, std::string_view name) override {
        Query(c_, "UPDATE users SET display_name = ?2 WHERE id = ?1").Bind(userId).Bind(name).Run();
    }

    // Changes nothing, and reports nothing, when the user has no password login.
    void SetPasswordHash(int64_t userId, std::string_view hash) override {
        Query(c_, "UPDATE password_logins SET password_hash = ?2 WHERE user_id = ?1")
            .Bind(userId)
            .Bind(hash)
            .Run();
    }

    // The constant '' stands where the other lookups have the password hash, so the columns fill
    // AccountRow in the same order.
    std::optional<AccountRow> AccountByIdentity(std::string_view issuer,
                                                std::string_view subject) override {
        Query q(c_,
                "SELECT u.id, u.uid, i.email, u.display_name, '', u.created_at "
                "FROM identities i JOIN users u ON u.id = i.user_id "
                "WHERE i.issuer = ?1 AND i.subject = ?2");
        if (!q.Bind(issuer).Bind(subject).Step()) return std::nullopt;
        return AccountRow{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Int(5)};
    }

    // Works as InsertAccount does, but without a lookup first: an issuer and subject already
    // stored give no id, and the users row is taken back. Emails aren't unique in this table, so
    // two identities may carry the same one.
    std::optional<int64_t> InsertIdentityAccount(const NewIdentityAccount& a) override {
        c_.Exec("SAVEPOINT new_identity");
        try {
            Query user(c_, "INSERT INTO users(uid, display_name, created_at) VALUES(?1, ?2, ?3)");
            user.Bind(a.uid).Bind(a.displayName).Bind(a.createdAt).Run();
            const int64_t id = sqlite3_last_insert_rowid(c_.db());
            Query identity(c_,
                           "INSERT INTO identities(user_id, issuer, subject, email) "
                           "VALUES(?1, ?2, ?3, ?4)");
            if (!identity.Bind(id).Bind(a.issuer).Bind(a.subject).Bind(a.email).StepUnique()) {
                c_.Exec("ROLLBACK TO new_identity");
                c_.Exec("RELEASE new_identity");
                return std::nullopt;
            }
            c_.Exec("RELEASE new_identity");
            return id;
        } catch (...) {
            sqlite3_exec(c_.db(), "ROLLBACK TO new_identity", nullptr, nullptr, nullptr);
            sqlite3_exec(c_.db(), "RELEASE new_identity", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void SetIdentityEmail(int64_t userId, std::string_view issuer, std::string_view subject,
                          std::string_view email) override {
        Query(c_,
              "UPDATE identities SET email = ?4 WHERE user_id = ?1 AND issuer = ?2 "
              "AND subject = ?3")
            .Bind(userId)
            .Bind(issuer)
            .Bind(subject)
            .Bind(email)
            .Run();
    }

    // The returned id is what the token rows refer to. Foreign keys are enforced, so the session
    // must be inserted before its tokens.
    int64_t InsertSession(int64_t userId, int64_t now, int64_t expiresAt,
                          const SessionScope& scope) override {
        Query(c_,
              "INSERT INTO sessions(user_id, created_at, expires_at, kind, environment) "
              "VALUES(?1, ?2, ?3, ?4, ?5)")
            .Bind(userId)
            .Bind(now)
            .Bind(expiresAt)
            .Bind(scope.kind)
            .Bind(scope.environment)
            .Run();
        return sqlite3_last_insert_rowid(c_.db());
    }

    // Moves only the expiry. A revoked session stays revoked, and LiveAccess goes on refusing it.
    void ExtendSession(int64_t sessionId, int64_t expiresAt) override {
        Query(c_, "UPDATE sessions SET expires_at = ?2 WHERE id = ?1")
            .Bind(sessionId)
            .Bind(expiresAt)
            .Run();
    }

    // Throws if the session doesn't exist or the hash is already stored.
    void InsertAccessToken(const TokenHash& hash, int64_t sessionId, int64_t expiresAt) override {
        Query(c_, "INSERT INTO access_tokens(hash, session_id, expires_at) VALUES(?1, ?2, ?3)")
            .Bind(hash)
            .Bind(sessionId)
            .Bind(expiresAt)
            .Run();
    }

    void InsertRefreshToken(const TokenHash& hash, int64_t sessionId, int64_t expiresAt) override {
        Query(c_, "INSERT INTO refresh_tokens(hash, session_id, expires_at) VALUES(?1, ?2, ?3)")
            .Bind(hash)
            .Bind(sessionId)
            .Bind(expiresAt)
            .Run();
    }

    // Answers only if token and session are both unexpired and the session isn't revoked; the
    // caller can't tell which condition failed. A token expiring at 100 is live at 99 and dead at
    // 100, which matches the <= in DeleteExpired. The time is bound once and fills both places of
    // ?2.
    std::optional<SessionOwner> LiveAccess(const TokenHash& hash, int64_t now) override {
        Query q(c_,
                "SELECT s.id, s.user_id, u.uid, s.kind, s.environment FROM access_tokens a "
                "JOIN sessions s ON s.id = a.session_id JOIN users u ON u.id = s.user_id "
                "WHERE a.hash = ?1 AND a.expires_at > ?2 AND s.revoked_at IS NULL "
                "AND s.expires_at > ?2");
        if (!q.Bind(hash).Bind(now).Step()) return std::nullopt;
        return SessionOwner{q.Int(0), q.Int(1), q.Text(2), {q.Text(3), q.Text(4)}};
    }

    // Unlike LiveAccess, this returns expired, spent and revoked tokens too, with their state, and
    // leaves the decision to the caller. No result means that the hash isn't stored.
    std::optional<RefreshRow> Refresh(const TokenHash& hash) override {
        Query q(c_,
                "SELECT r.session_id, s.user_id, r.expires_at, r.spent_at IS NOT NULL, "
                "s.revoked_at IS NOT NULL, s.expires_at, s.kind, s.environment "
                "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id WHERE r.hash = ?1");
        if (!q.Bind(hash).Step()) return std::nullopt;
        return RefreshRow{q.Int(0),
                          q.Int(1),
                          q.Int(2),
                          q.Int(3) != 0,
                          q.Int(4) != 0,
                          q.Int(5),
                          {q.Text(6), q.Text(7)}};
    }

    // The row is kept, so a token presented again is still found and seen to be spent, until
    // DeleteExpired removes it. An earlier time is overwritten: check the flag from Refresh first,
    // in the same write transaction.
    void SpendRefresh(const TokenHash& hash, int64_t now) override {
        Query(c_, "UPDATE refresh_tokens SET spent_at = ?2 WHERE hash = ?1")
            .Bind(hash)
            .Bind(now)
            .Run();
    }

    // The NULL test keeps the time of the first revocation when this is called again.
    void RevokeSession(int64_t sessionId, int64_t now) override {
        Query(c_, "UPDATE sessions SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL")
            .Bind(sessionId)
            .Bind(now)
            .Run();
    }

    // Covers all of the user's sessions, whatever their kind or environment.
    void RevokeUserSessions(int64_t userId, int64_t now) override {
        Query(c_, "UPDATE sessions SET revoked_at = ?2 WHERE user_id = ?1 AND revoked_at IS NULL")
            .Bind(userId)
            .Bind(now)
            .Run();
    }

    // Marks each reset token the user has not yet consumed, expired ones included, and leaves the
    // times of those already consumed.
    void RetireResetTokens(int64_t userId, int64_t now) override {
        Query(c_,
              "UPDATE reset_tokens SET consumed_at = ?2 WHERE user_id = ?1 AND consumed_at IS NULL")
            .Bind(userId)
            .Bind(now)
            .Run();
    }

    void InsertResetToken(const TokenHash& hash, int64_t userId, int64_t now,
                          int64_t expiresAt) override {
        Query(c_,
              "INSERT INTO reset_tokens(hash, user_id, created_at, expires_at) "
              "VALUES(?1, ?2, ?3, ?4)")
            .Bind(hash)
            .Bind(userId)
            .Bind(now)
            .Bind(expiresAt)
            .Run();
    }

    // Expired and consumed tokens are returned as well; the caller must look at both fields.
    std::optional<ResetRow> ResetToken(const TokenHash& hash) override {
        Query q(c_,
                "SELECT user_id, expires_at, consumed_at IS NOT NULL FROM reset_tokens "
                "WHERE hash = ?1");
        if (!q.Bind(hash).Step()) return std::nullopt;
        return ResetRow{q.Int(0), q.Int(1), q.Int(2) != 0};
    }

    // Doesn't test whether the token was consumed before. Read it with ResetToken in the same
    // write transaction, or two requests could both find it unused.
    void ConsumeResetToken(const TokenHash& hash, int64_t now) override {
        Query(c_, "UPDATE reset_tokens SET consumed_at = ?2 WHERE hash = ?1")
            .Bind(hash)
            .Bind(now)
            .Run();
    }

    std::optional<ThrottleRow> Throttle(std::string_view scope, const TokenHash& subject) override {
        Query q(c_, "SELECT window_start, count FROM throttles WHERE scope = ?1 AND subject = ?2");
        if (!q.Bind(scope).Bind(subject).Step()) return std::nullopt;
        return ThrottleRow{q.Int(0), q.Int(1)};
    }

    // Stores the given window and count as they are and adds nothing. Counting means reading with
    // Throttle, changing the row and writing it back, all in one write transaction so that no
    // count is lost.
    void SetThrottle(std::string_view scope, const TokenHash& subject,
                     const ThrottleRow& row) override {
        Query(c_,
              "INSERT INTO throttles(scope, subject, window_start, count) VALUES(?1, ?2, ?3, ?4) "
              "ON CONFLICT(scope, subject) DO UPDATE SET window_start = excluded.window_start, "
              "count = excluded.count")
            .Bind(scope)
            .Bind(subject)
            .Bind(row.windowStart)
            .Bind(row.count)
            .Run();
    }

    // A query of aggregates alone yields one row even for a user without items, so the count
    // decides whether there is a record. Items at revisions 3 and 7 give a head at revision 7.
    std::optional<RecordHead> Record(int64_t userId) override {
        Query q(
            c_,
            "SELECT max(revision), max(saved_at), count(*) FROM record_items WHERE user_id = ?1");
        if (!q.Bind(userId).Step() || q.Int(2) == 0) return std::nullopt;
        return RecordHead{q.Int(0), q.Int(1)};
    }

    // Leaves history empty to spare loading it. Don't pass these rows to PutItem, which would
    // overwrite the stored history; read the item with Item instead. The rows come in no promised
    // order.
    std::vector<ItemRow> Items(int64_t userId) override {
        Query q(c_,
                "SELECT key, value, version, revision, saved_at FROM record_items "
                "WHERE user_id = ?1");
        q.Bind(userId);
        std::vector<ItemRow> out;
        while (q.Step())
            out.push_back(ItemRow{q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4), {}});
        return out;
    }

    std::optional<ItemRow> Item(int64_t userId, std::string_view key) override {
        Query q(c_,
                "SELECT key, value, version, revision, saved_at, history FROM record_items "
                "WHERE user_id = ?1 AND key = ?2");
        if (!q.Bind(userId).Bind(key).Step()) return std::nullopt;
        return ItemRow{q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4), q.Text(5)};
    }

    // Stores version, revision and history as the caller worked them out. Version 1 goes straight
    // to the insert below; version 5 first tries the update.
    void PutItem(int64_t userId, const ItemRow& item) override {
        // An item's first value is its only insert; every later one updates the row in place.
        if (item.version > 1) {
            Query update(c_,
                         "UPDATE record_items SET value = ?3, version = ?4, revision = ?5, "
                         "saved_at = ?6, history = ?7 WHERE user_id = ?1 AND key = ?2");
            update.Bind(userId)
                .Bind(item.key)
                .Bind(item.value)
                .Bind(item.version)
                .Bind(item.revision);
            update.Bind(item.savedAt).Bind(item.history).Run();
            // One changed row means that the item was there and is now stored. With none, control
            // falls through to the insert, so a later version without a stored row isn't lost.
            if (sqlite3_changes(c_.db()) == 1) return;
        }
        // The conflict clause covers a version 1 for a key that already exists: the row is
        // replaced instead of breaking the UNIQUE rule.
        Query(c_,
              "INSERT INTO record_items(user_id, key, value, version, revision, saved_at, history) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(user_id, key) DO UPDATE SET "
              "value = excluded.value, version = excluded.version, "
              "revision = excluded.revision, saved_at = excluded.saved_at, "
              "history = excluded.history")
            .Bind(userId)
            .Bind(item.key)
            .Bind(item.value)
            .Bind(item.version)
            .Bind(item.revision)
            .Bind(item.savedAt)
            .Bind(item.history)
            .Run();
    }

    // Looks up the keys one by one, in the order asked, and leaves out those not stored. Asking
    // for a, b and c with b absent returns a and c, so match the results by key, not by position.
    std::vector<CloudItemRow> CloudItems(int64_t userId, std::string_view environment,
                                         const std::vector<std::string>& keys) override {
        std::vector<CloudItemRow> out;
        for (const std::string& key : keys) {
            // Made anew for each key, since the parameter index isn't set back within one Query; a
            // fourth Bind on the same object would have no parameter to fill. The statement itself
            // comes from the cache.
            Query q(c_,
                    "SELECT value FROM cloud_items WHERE user_id = ?1 AND environment = ?2 "
                    "AND key = ?3");
            if (q.Bind(userId).Bind(environment).Bind(key).Step()) out.push_back({key, q.Text(0)});
        }
        return out;
    }

    std::vector<std::string> CloudKeys(int64_t userId, std::string_view environment) override {
        Query q(c_,
                "SELECT key FROM cloud_items WHERE user_id = ?1 AND environment = ?2 "
                "ORDER BY key");
        q.Bind(userId).Bind(environment);
        std::vector<std::string> out;
        while (q.Step()) out.push_back(q.Text(0));
        return out;
    }

    // Keeps neither versions nor history: the last write for a key replaces the value and its
    // time.
    void PutCloudItem(int64_t userId, std::string_view environment, const CloudItemRow& item,
                      int64_t now) override {
        Query(c_,
              "INSERT INTO cloud_items(user_id, environment, key, value, saved_at) "
              "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(user_id, environment, key) DO UPDATE SET "
              "value = excluded.value, saved_at = excluded.saved_at")
            .Bind(userId)
            .Bind(environment)
            .Bind(item.key)
            .Bind(item.value)
            .Bind(now)
            .Run();
    }

    bool DeleteCloudItem(int64_t userId, std::string_view environment,
                         std::string_view key) override {
        Query(c_, "DELETE FROM cloud_items WHERE user_id = ?1 AND environment = ?2 AND key = ?3")
            .Bind(userId)
            .Bind(environment)
            .Bind(key)
            .Run();
        // Counts the rows of the latest change on this connection, so no other write may come
        // between the DELETE and this line.
        return sqlite3_changes(c_.db()) > 0;
    }

    // Tokens are deleted before sessions, because a session row can go only when no token refers
    // to it.
    void DeleteExpired(int64_t now, int64_t throttlesBefore) override {
        Query(c_, "DELETE FROM access_tokens WHERE expires_at <= ?1").Bind(now).Run();
        Query(c_, "DELETE FROM refresh_tokens WHERE expires_at <= ?1").Bind(now).Run();
        Query(c_, "DELETE FROM reset_tokens WHERE expires_at <= ?1").Bind(now).Run();
        // An expired session that still has a token stays until a later sweep finds the token
        // gone. Without the two tests the foreign keys would refuse the delete and the whole sweep
        // would fail.
        Query(c_,
              "DELETE FROM sessions WHERE expires_at <= ?1 "
              "AND NOT EXISTS(SELECT 1 FROM access_tokens a WHERE a.session_id = sessions.id) "
              "AND NOT EXISTS(SELECT 1 FROM refresh_tokens r WHERE r.session_id = sessions.id)")
            .Bind(now)
            .Run();
        Query(c_, "DELETE FROM throttles WHERE window_start < ?1").Bind(throttlesBefore).Run();
    }

  private:
    Connection& c_;
};

// SQLite gives no handle when it has no memory for one; the text then comes from the result code
// alone.
std::string OpenError(const std::string& path, sqlite3* db, int rc) {
    return fmt::format("{}: {}", path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// A pool of connections to one file, with a separate turn for writers. In write-ahead mode readers
// can go on while one transaction writes, so only writers queue for each other.
class SqliteStorage final : public Storage {
  public:
    explicit SqliteStorage(SqliteOptions options) : options_(std::move(options)) {}

    /// Checks, migrates and fills the pool; throws StorageOpenError.
    void Open() {
        // The order protects the file: it is checked before anything is written to it, and the
        // other connections open only once the schema is in place. With 65 connections asked for,
        // this is the first and the loop adds 64.
        std::unique_ptr<Connection> first = Connect(true);
        CheckSound(*first);
        Migrate(*first);
        free_.push_back(std::move(first));
        for (int i = 1; i < options_.connections; ++i) free_.push_back(Connect(false));
    }

    void Run(Mode mode, const std::function<void(StorageTx&)>& work) override {
        const auto wait = std::chrono::milliseconds(options_.busyTimeoutMs);
        // Writers take turns here, in this process, rather than spin on the file's lock.
        std::unique_lock<std::timed_mutex> writer(writeTurn_, std::defer_lock);
        // The turn is taken before a connection, so writers waiting in line don't hold connections
        // that readers could use.
        if (mode == Mode::Write && !writer.try_lock_for(wait)) {
            throw StorageUnavailable("no write turn within the busy timeout");
        }
        // Declared after the writer's lock and so destroyed before it: the connection is back in
        // the pool by the time the next writer gets its turn.
        Lease lease(*this, wait);
        Connection& c = lease.connection();
        // BEGIN IMMEDIATE takes the file's write lock at once, so work that reads and then writes
        // can't be refused halfway. A plain BEGIN takes no write lock, and nothing here stops work
        // run in read mode from writing, so callers must choose the mode correctly.
        c.Step(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
        try {
            SqliteTx tx(c);
            work(tx);
            // Inside the try, so a failed commit is rolled back too and the connection isn't
            // returned with a transaction open.
            c.Step("COMMIT");
        } catch (...) {
            // After some errors, such as a full disk, SQLite may have ended the transaction
            // itself. Autocommit is then on again and there is nothing left to roll back.
            if (sqlite3_get_autocommit(c.db()) == 0) {
                sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
            throw;
        }
    }

    int SchemaVersion() const override { return schema_; }

  private:
    // A connection out of the pool for one transaction; one that failed is replaced.
    class Lease {
      public:
        Lease(SqliteStorage& s, std::chrono::milliseconds wait) : s_(s) {
            std::unique_lock lock(s_.mutex_);
            // An empty slot left by a broken connection counts as free: whoever takes it opens a
            // new connection in its place.
            if (!s_.returned_.wait_for(lock, wait, [&] { return !s_.free_.empty(); })) {
                throw StorageUnavailable("no free storage connection");
            }
            c_ = std::move(s_.free_.back());
            s_.free_.pop_back();
            // Opening a file can be slow, so it happens outside the lock, where other threads can
            // still take and return connections.
            lock.unlock();
            if (!c_ || c_->broken()) {
                c_.reset();
                try {
                    c_ = s_.Connect(false);
                } catch (const StorageOpenError& e) {
                    // At run time a file that can't be opened is reported like other storage
                    // trouble, as an error after which the request may be repeated.
                    throw StorageUnavailable(e.what());
                }
            }
        }
        ~Lease() {
            {
                std::lock_guard lock(s_.mutex_);
                // A broken connection is replaced by an empty slot. The connection itself stays in
                // c_ and is closed after this body, when the pool's lock is no longer held.
                s_.free_.push_back(c_ && c_->broken() ? nullptr : std::move(c_));
            }
            s_.returned_.notify_one();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& connection() { return *c_; }

      private:
        SqliteStorage& s_;
        std::unique_ptr<Connection> c_;
    };

    // Only the first connection may create the file. Later ones, replacements included, fail if it
    // is gone instead of starting an empty database.
    std::unique_ptr<Connection> Connect(bool create) {
        sqlite3* db = nullptr;
        const int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
        const int rc = sqlite3_open_v2(options_.path.c_str(), &db, flags, nullptr);
        // Wrapped before the result is checked, because SQLite usually returns a handle even when
        // opening fails, and that handle must be closed too.
        auto c = std::make_unique<Connection>(db);
        if (rc != SQLITE_OK) throw StorageOpenError(OpenError(options_.path, db, rc));
        // StepUnique needs these codes to tell a duplicate key from other constraint failures.
        sqlite3_extended_result_codes(db, 1);
        // Waits for locks held by other processes; writers in this process already queue in Run().
        sqlite3_busy_timeout(db, options_.busyTimeoutMs);
        // The first connection skips this, since changing the journal mode writes to the file;
        // Migrate does it after its version check.
        if (!create) Settle(*c);
        return c;
    }

    // The modes every connection runs in. The first connection sets them after the file has
    // been found sound and not newer than this build.
    void Settle(Connection& c) {
        try {
            Query mode(c, "PRAGMA journal_mode = WAL");
            if (!mode.Step() || mode.Text(0) != "wal") {
                throw StorageOpenError(options_.path + ": cannot use write-ahead logging");
            }
            c.Exec(options_.durableCommits ? "PRAGMA synchronous = FULL"
                                           : "PRAGMA synchronous = NORMAL");
            c.Exec("PRAGMA foreign_keys = ON");
        } catch (const std::runtime_error& e) {
            // An error already worded for the operator passes unchanged; others get the file's
            // path in front.
            if (dynamic_cast<const StorageOpenError*>(&e)) throw;
            throw StorageOpenError(options_.path + ": " + e.what());
        }
    }

    void CheckSound(Connection& c) {
        try {
            Query check(c, "PRAGMA quick_check");
            // A sound file answers with the single row "ok"; otherwise the first row describes a
            // problem. quick_check skips comparing indexes with their tables, which makes it
            // faster than a full integrity check.
            std::string first = check.Step() ? check.Text(0) : "no answer";
            if (first != "ok") {
                throw StorageOpenError(options_.path + " is damaged (" + first +
                                       "); it is left as it is");
            }
        } catch (const StorageOpenError&) {
            throw;
        } catch (const std::runtime_error& e) {
            throw StorageOpenError(options_.path + " cannot be read as a database (" + e.what() +
                                   "); it is left as it is");
        }
    }

    int UserVersion(Connection& c) {
        // The number is kept in the file's header and is 0 in a new database, so a new file runs
        // the migrations from the first.
        Query q(c, "PRAGMA user_version");
        return q.Step() ? int(q.Int(0)) : 0;
    }

    void RefuseNewer(int found) {
        // The list has three entries, so versions 0 to 3 are accepted and 4 is refused.
        if (found > int(kMigrations.size())) {
            throw StorageOpenError(
                fmt::format("{} holds schema version {}, newer than this server knows ({}); it is "
                            "left as it is",
                            options_.path, found, kMigrations.size()));
        }
    }

    // Runs the missing migrations in one transaction. A file at version 1 runs entries 1 and 2 and
    // ends at 3; one already at 3 runs none. A new migration belongs at the end of the list, as
    // changing an old entry wouldn't reach files that have passed it.
    void Migrate(Connection& c) {
        try {
            // Looked at before Settle, so that a file from a newer server isn't switched to
            // another journal mode.
            RefuseNewer(UserVersion(c));
            Settle(c);
            c.Exec("BEGIN IMMEDIATE");
            try {
                // Another process may have migrated between the first look and the lock.
                int version = UserVersion(c);
                RefuseNewer(version);
                for (; version < int(kMigrations.size()); ++version) {
                    c.Exec(kMigrations[std::size_t(version)]);
                    c.Exec(fmt::format("PRAGMA user_version = {}", version + 1).c_str());
                }
                c.Exec("COMMIT");
                // Set only after the commit, so SchemaVersion() reports what the file really
                // holds.
                schema_ = version;
            } catch (...) {
                sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        } catch (const StorageOpenError&) {
            throw;
        } catch (const std::runtime_error& e) {
            throw StorageOpenError(options_.path + ": migration failed: " + e.what());
        }
    }

    SqliteOptions options_;
    // Held for a whole write transaction. It is a timed mutex so that a writer can give up after
    // the busy timeout.
    std::timed_mutex writeTurn_;
    // Guards free_ alone and is held only briefly, not while a transaction runs or a file is
    // opened.
    std::mutex mutex_;
    std::condition_variable returned_;
    // Connections not in use. A null entry is a slot whose connection broke and will be reopened
    // by the next Lease to take it.
    std::vector<std::unique_ptr<Connection>> free_;
    int schema_ = 0;
};

}  // namespace

void PrepareSqlite() {
    // Turns off SQLite's memory statistics, which threads would otherwise update under one shared
    // lock. It has an effect only before SQLite is initialised, so call it before opening storage.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

int SqliteSchemaVersion() {
    return int(kMigrations.size());
}

std::unique_ptr<Storage> OpenSqliteStorage(const SqliteOptions& options) {
    // SQLite would take an empty name as a request for a temporary database, deleted when closed,
    // so it is refused here.
    if (options.path.empty()) throw StorageOpenError("no database file given");
    auto s = std::make_unique<SqliteStorage>(options);
    s->Open();
    return s;
}

}  // namespace kelp::server
