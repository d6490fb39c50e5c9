/*
 * Keeps accounts, sessions, tokens, throttles, records and cloud saves in PostgreSQL. Run takes
 * the write turn if the work writes, leases a connection from the pool, opens a transaction and
 * hands the work a PgTx, whose methods send prepared statements on it; the commit follows when the
 * work returns, and an exception from it rolls everything back. A lost connection marks those
 * opened before it as stale through a generation counter. OpenPostgresStorage connects and
 * migrates the schema before it returns, and Run relies on that.
 */
#include "server/postgres_storage.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pqxx/pqxx>
#include <vector>

namespace kelp::server {
namespace {

// Numbered migrations: entry i takes the schema from version i to i + 1.
constexpr std::array<const char*, 3> kMigrations = {
    R"sql(
CREATE TABLE users(
    id BIGSERIAL PRIMARY KEY,
    uid TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL);
CREATE TABLE password_logins(
    user_id BIGINT PRIMARY KEY REFERENCES users(id),
    email TEXT NOT NULL,
    email_lower TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL);
CREATE TABLE sessions(
    id BIGSERIAL PRIMARY KEY,
    user_id BIGINT NOT NULL REFERENCES users(id),
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    revoked_at BIGINT);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE access_tokens(
    hash TEXT PRIMARY KEY,
    session_id BIGINT NOT NULL REFERENCES sessions(id),
    expires_at BIGINT NOT NULL);
CREATE INDEX access_tokens_by_session ON access_tokens(session_id);
CREATE TABLE refresh_tokens(
    hash TEXT PRIMARY KEY,
    session_id BIGINT NOT NULL REFERENCES sessions(id),
    expires_at BIGINT NOT NULL,
    spent_at BIGINT);
CREATE INDEX refresh_tokens_by_session ON refresh_tokens(session_id);
CREATE TABLE reset_tokens(
    hash TEXT PRIMARY KEY,
    user_id BIGINT NOT NULL REFERENCES users(id),
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    consumed_at BIGINT);
CREATE INDEX reset_tokens_by_user ON reset_tokens(user_id);
CREATE TABLE throttles(
    scope TEXT NOT NULL,
    subject TEXT NOT NULL,
    window_start BIGINT NOT NULL,
    count BIGINT NOT NULL,
    PRIMARY KEY(scope, subject));
CREATE TABLE record_items(
    user_id BIGINT NOT NULL REFERENCES users(id),
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    version BIGINT NOT NULL,
    revision BIGINT NOT NULL,
    saved_at BIGINT NOT NULL,
    history TEXT NOT NULL,
    PRIMARY KEY(user_id, key));
)sql",
    R"sql(
CREATE TABLE identities(
    user_id BIGINT NOT NULL REFERENCES users(id),
    issuer TEXT NOT NULL,
    subject TEXT NOT NULL,
    email TEXT NOT NULL DEFAULT '',
    PRIMARY KEY(issuer, subject));
CREATE INDEX identities_by_user ON identities(user_id);
)sql",
    R"sql(
ALTER TABLE sessions ADD COLUMN kind TEXT NOT NULL DEFAULT 'account';
ALTER TABLE sessions ADD COLUMN environment TEXT NOT NULL DEFAULT '';
CREATE TABLE cloud_items(
    user_id BIGINT NOT NULL REFERENCES users(id),
    environment TEXT NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    saved_at BIGINT NOT NULL,
    PRIMARY KEY(user_id, environment, key));
)sql",
};

// Advisory lock keys: one for migrating, one for the turn of write transactions.
constexpr int64_t kMigrationLock = 0x6b656c70'00000001;
// Every instance on one database must use this same number, since the lock is what keeps writers
// of different processes apart; an instance with another key would write at the same time as the
// rest.
constexpr int64_t kWriteLock = 0x6b656c70'00000002;  // 7738710762998202370

// Two lower-case digits a byte, high half first: 0x3C gives 3 and 12, so "3c". Hash columns are
// TEXT compared for equality, so another form would make every stored token unfindable.
std::string Hex(const TokenHash& h) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(h.size() * 2);
    for (uint8_t b : h) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// SQLSTATE classes after which the request may be repeated: connection trouble, shutdown,
// resources, lock waits that timed out.
bool IsUnavailable(const std::string& state) {
    // An SQLSTATE has five characters; an empty or odd one counts as not repeatable. 08006 is of
    // class 08 and gives true, while 23505, a unique violation, gives false.
    if (state.size() != 5) return false;
    const std::string cls = state.substr(0, 2);
    return cls == "08" || cls == "53" || cls == "57" || cls == "58" || state == "55P03" ||
           state == "40001" || state == "40P01" || state == "25006";
}

// One pooled connection with what belongs to its session. Prepared statements live and die with
// the server session, so the map sits here and a new connection starts with an empty one.
struct Connection {
    std::unique_ptr<pqxx::connection> conn;
    // Keyed by the address of the SQL text, not its content, so the key must be a string literal:
    // a buffer reused for other SQL would find the old statement.
    std::map<const char*, std::string> prepared;
    uint64_t generation = 0;
    bool broken = false;
};

// Speaks for one transaction on one leased connection and owns neither, so it must not outlive the
// call of the work it is passed to. Nothing here commits.
class PgTx final : public StorageTx {
  public:
    PgTx(Connection& c, pqxx::transaction_base& tx) : c_(c), tx_(tx) {}

    // Prepares a statement at its first use on this connection and runs it by name afterwards.
    // Names follow the size of the map, s0, s1, s2 and so on, which stays unique because entries
    // are never removed.
    template <class... Args>
    pqxx::result Q(const char* sql, Args&&... args) {
        auto it = c_.prepared.find(sql);
        if (it == c_.prepared.end()) {
            const std::string name = "s" + std::to_string(c_.prepared.size());
            c_.conn->prepare(name, sql);
            it = c_.prepared.emplace(sql, name).first;
        }
        return tx_.exec_prepared(it->second, std::forward<Args>(args)...);
    }

    // Reads columns by position: id, uid, e-mail, display name, password hash, creation time. Each
    // SELECT that feeds it must keep this order. A null e-mail or hash, as the outer joins of
    // AccountById can yield, becomes an empty string.
    static AccountRow Account(const pqxx::row& r) {
        return AccountRow{r[0].as<int64_t>(),
                          r[1].c_str(),
                          r[2].is_null() ? "" : r[2].c_str(),
                          r[3].c_str(),
                          r[4].is_null() ? "" : r[4].c_str(),
                          r[5].as<int64_t>()};
    }

    // Gives no id when the address is taken. The users row goes in first because password_logins
    // refers to it, and it is deleted again on a conflict, so that no account without a login is
    // left behind.
    std::optional<int64_t> InsertAccount(const NewAccount& a) override {
        if (!Q("SELECT 1 FROM password_logins WHERE email_lower = $1", a.emailLower).empty())
            return std::nullopt;
        const int64_t id =
            Q("INSERT INTO users(uid, display_name, created_at) VALUES($1, $2, $3) RETURNING id",
              a.uid, a.displayName, a.createdAt)[0][0]
                .as<int64_t>();
        // The unique index decides; a conflict leaves the transaction usable.
        const auto login =
            Q("INSERT INTO password_logins(user_id, email, email_lower, password_hash) "
              "VALUES($1, $2, $3, $4) ON CONFLICT (email_lower) DO NOTHING RETURNING user_id",
              id, a.email, a.emailLower, a.passwordHash);
        if (login.empty()) {
            Q("DELETE FROM users WHERE id = $1", id);
            return std::nullopt;
        }
        return id;
    }

    std::optional<AccountRow> AccountByEmail(std::string_view emailLower) override {
        const auto r =
            Q("SELECT u.id, u.uid, p.email, u.display_name, p.password_hash, u.created_at "
              "FROM password_logins p JOIN users u ON u.id = p.user_id WHERE p.email_lower = $1",
              std::string(emailLower));
        if (r.empty()) return std::nullopt;
        return Account(r[0]);
    }

    std::optional<AccountRow> AccountById(int64_t id) override {
        const auto r =
            Q("SELECT u.id, u.uid, coalesce(p.email, i.email), u.display_name, p.password_hash, "
              "u.created_at FROM users u LEFT JOIN password_logins p ON p.user_id = u.id "
              "LEFT JOIN identities i ON i.user_id = u.id WHERE u.id = $1",
              id);
        if (r.empty()) return std::nullopt;
        return Account(r[0]);
    }

    void SetDisplayName(int64_t userId, std::string_view name) override {
        Q("UPDATE users SET display_name = $2 WHERE id = $1", userId, std::string(name));
    }

    void SetPasswordHash(int64_t userId, std::string_view hash) override {
        Q("UPDATE password_logins SET password_hash = $2 WHERE user_id = $1", userId,
          std::string(hash));
    }

    std::optional<AccountRow> AccountByIdentity(std::string_view issuer,
                                                std::string_view subject) override {
        const auto r =
            Q("SELECT u.id, u.uid, i.email, u.display_name, '', u.created_at FROM identities i "
              "JOIN users u ON u.id = i.user_id WHERE i.issuer = $1 AND i.subject = $2",
              std::string(issuer), std::string(subject));
        if (r.empty()) return std::nullopt;
        return Account(r[0]);
    }

    // Same pattern as InsertAccount: user row first, then the identity, whose primary key of
    // issuer and subject decides. DO NOTHING matters, because an error would abort the whole
    // transaction and the caller could not go on to read the existing row.
    std::optional<int64_t> InsertIdentityAccount(const NewIdentityAccount& a) override {
        const int64_t id =
            Q("INSERT INTO users(uid, display_name, created_at) VALUES($1, $2, $3) RETURNING id",
              a.uid, a.displayName, a.createdAt)[0][0]
                .as<int64_t>();
        const auto identity =
            Q("INSERT INTO identities(user_id, issuer, subject, email) VALUES($1, $2, $3, $4) "
              "ON CONFLICT (issuer, subject) DO NOTHING RETURNING user_id",
              id, a.issuer, a.subject, a.email);
        if (identity.empty()) {
            Q("DELETE FROM users WHERE id = $1", id);
            return std::nullopt;
        }
        return id;
    }

    void SetIdentityEmail(int64_t userId, std::string_view issuer, std::string_view subject,
                          std::string_view email) override {
        Q("UPDATE identities SET email = $4 WHERE user_id = $1 AND issuer = $2 AND subject = $3",
          userId, std::string(issuer), std::string(subject), std::string(email));
    }

    int64_t InsertSession(int64_t userId, int64_t now, int64_t expiresAt,
                          const SessionScope& scope) override {
        return Q("INSERT INTO sessions(user_id, created_at, expires_at, kind, environment) "
                 "VALUES($1, $2, $3, $4, $5) RETURNING id",
                 userId, now, expiresAt, scope.kind, scope.environment)[0][0]
            .as<int64_t>();
    }

    void ExtendSession(int64_t sessionId, int64_t expiresAt) override {
        Q("UPDATE sessions SET expires_at = $2 WHERE id = $1", sessionId, expiresAt);
    }

    void InsertAccessToken(const TokenHash& hash, int64_t sessionId, int64_t expiresAt) override {
        Q("INSERT INTO access_tokens(hash, session_id, expires_at) VALUES($1, $2, $3)", Hex(hash),
          sessionId, expiresAt);
    }

    void InsertRefreshToken(const TokenHash& hash, int64_t sessionId, int64_t expiresAt) override {
        Q("INSERT INTO refresh_tokens(hash, session_id, expires_at) VALUES($1, $2, $3)", Hex(hash),
          sessionId, expiresAt);
    }

    // Finds an access token just while token and session both run and the session is not revoked.
    // Both ends are exclusive: a token with expires_at 1000 works at 999 and not at 1000. Ending a
    // session thus cuts off its access tokens without touching their rows.
    std::optional<SessionOwner> LiveAccess(const TokenHash& hash, int64_t now) override {
        const auto r =
            Q("SELECT s.id, s.user_id, u.uid, s.kind, s.environment FROM access_tokens a "
              "JOIN sessions s ON s.id = a.session_id JOIN users u ON u.id = s.user_id "
              "WHERE a.hash = $1 AND a.expires_at > $2 AND s.revoked_at IS NULL "
              "AND s.expires_at > $2",
              Hex(hash), now);
        if (r.empty()) return std::nullopt;
        return SessionOwner{r[0][0].as<int64_t>(),
                            r[0][1].as<int64_t>(),
                            r[0][2].c_str(),
                            {r[0][3].c_str(), r[0][4].c_str()}};
    }

    // Returns spent, expired and revoked tokens too, with flags, unlike LiveAccess: the caller has
    // to tell a reused token from an unknown one.
    std::optional<RefreshRow> Refresh(const TokenHash& hash) override {
        const auto r =
            Q("SELECT r.session_id, s.user_id, r.expires_at, r.spent_at IS NOT NULL, "
              "s.revoked_at IS NOT NULL, s.expires_at, s.kind, s.environment "
              "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id WHERE r.hash = $1",
              Hex(hash));
        if (r.empty()) return std::nullopt;
        const auto& x = r[0];
        return RefreshRow{
            x[0].as<int64_t>(), x[1].as<int64_t>(), x[2].as<int64_t>(),          x[3].as<bool>(),
            x[4].as<bool>(),    x[5].as<int64_t>(), {x[6].c_str(), x[7].c_str()}};
    }

    void SpendRefresh(const TokenHash& hash, int64_t now) override {
        Q("UPDATE refresh_tokens SET spent_at = $2 WHERE hash = $1", Hex(hash), now);
    }

    void RevokeSession(int64_t sessionId, int64_t now) override {
        Q("UPDATE sessions SET revoked_at = $2 WHERE id = $1 AND revoked_at IS NULL", sessionId,
          now);
    }

    void RevokeUserSessions(int64_t userId, int64_t now) override {
        Q("UPDATE sessions SET revoked_at = $2 WHERE user_id = $1 AND revoked_at IS NULL", userId,
          now);
    }

    void RetireResetTokens(int64_t userId, int64_t now) override {
        Q("UPDATE reset_tokens SET consumed_at = $2 WHERE user_id = $1 AND consumed_at IS NULL",
          userId, now);
    }

    void InsertResetToken(const TokenHash& hash, int64_t userId, int64_t now,
                          int64_t expiresAt) override {
        Q("INSERT INTO reset_tokens(hash, user_id, created_at, expires_at) VALUES($1, $2, $3, $4)",
          Hex(hash), userId, now, expiresAt);
    }

    std::optional<ResetRow> ResetToken(const TokenHash& hash) override {
        const auto r =
            Q("SELECT user_id, expires_at, consumed_at IS NOT NULL FROM reset_tokens "
              "WHERE hash = $1",
              Hex(hash));
        if (r.empty()) return std::nullopt;
        return ResetRow{r[0][0].as<int64_t>(), r[0][1].as<int64_t>(), r[0][2].as<bool>()};
    }

    void ConsumeResetToken(const TokenHash& hash, int64_t now) override {
        Q("UPDATE reset_tokens SET consumed_at = $2 WHERE hash = $1", Hex(hash), now);
    }

    std::optional<ThrottleRow> Throttle(std::string_view scope, const TokenHash& subject) override {
        const auto r =
            Q("SELECT window_start, count FROM throttles WHERE scope = $1 AND subject = $2",
              std::string(scope), Hex(subject));
        if (r.empty()) return std::nullopt;
        return ThrottleRow{r[0][0].as<int64_t>(), r[0][1].as<int64_t>()};
    }

    void SetThrottle(std::string_view scope, const TokenHash& subject,
                     const ThrottleRow& row) override {
        Q("INSERT INTO throttles(scope, subject, window_start, count) VALUES($1, $2, $3, $4) "
          "ON CONFLICT (scope, subject) DO UPDATE SET window_start = excluded.window_start, "
          "count = excluded.count",
          std::string(scope), Hex(subject), row.windowStart, row.count);
    }

    std::optional<RecordHead> Record(int64_t userId) override {
        const auto r =
            Q("SELECT max(revision), max(saved_at), count(*) FROM record_items WHERE user_id = $1",
              userId);
        // An aggregate without GROUP BY gives one row even for a user without items, with null
        // maxima; the count is tested first because reading null as a number would throw.
        if (r.empty() || r[0][2].as<int64_t>() == 0) return std::nullopt;
        return RecordHead{r[0][0].as<int64_t>(), r[0][1].as<int64_t>()};
    }

    // The query leaves history out, so it comes back empty. Such a row must not go back through
    // PutItem, which would overwrite the stored history with nothing; Item reads the full row.
    std::vector<ItemRow> Items(int64_t userId) override {
        const auto r =
            Q("SELECT key, value, version, revision, saved_at FROM record_items WHERE user_id = $1",
              userId);
        std::vector<ItemRow> out;
        for (const auto& x : r) {
            out.push_back(ItemRow{x[0].c_str(),
                                  x[1].c_str(),
                                  x[2].as<int64_t>(),
                                  x[3].as<int64_t>(),
                                  x[4].as<int64_t>(),
                                  {}});
        }
        return out;
    }

    std::optional<ItemRow> Item(int64_t userId, std::string_view key) override {
        const auto r =
            Q("SELECT key, value, version, revision, saved_at, history FROM record_items "
              "WHERE user_id = $1 AND key = $2",
              userId, std::string(key));
        if (r.empty()) return std::nullopt;
        const auto& x = r[0];
        return ItemRow{x[0].c_str(),       x[1].c_str(),       x[2].as<int64_t>(),
                       x[3].as<int64_t>(), x[4].as<int64_t>(), x[5].c_str()};
    }

    // Writes version and revision as given and compares nothing, so a check for conflicting
    // versions has to happen before, in the same transaction.
    void PutItem(int64_t userId, const ItemRow& item) override {
        Q("INSERT INTO record_items(user_id, key, value, version, revision, saved_at, history) "
          "VALUES($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (user_id, key) DO UPDATE SET "
          "value = excluded.value, version = excluded.version, revision = excluded.revision, "
          "saved_at = excluded.saved_at, history = excluded.history",
          userId, item.key, item.value, item.version, item.revision, item.savedAt, item.history);
    }

    // One lookup a key: the result follows the order of keys and skips those without a row, so it
    // can be shorter than the request.
    std::vector<CloudItemRow> CloudItems(int64_t userId, std::string_view environment,
                                         const std::vector<std::string>& keys) override {
        std::vector<CloudItemRow> out;
        for (const std::string& key : keys) {
            const auto r =
                Q("SELECT value FROM cloud_items WHERE user_id = $1 AND "
                  "environment = $2 AND key = $3",
                  userId, std::string(environment), key);
            if (!r.empty()) out.push_back({key, r[0][0].c_str()});
        }
        return out;
    }

    // COLLATE "C" sorts by byte value, the order std::string compares in, and PlayerCore::Save
    // runs a binary search on the result. A language collation may put a before B, while bytes put
    // B (0x42) before a (0x61), and held keys would be missed.
    std::vector<std::string> CloudKeys(int64_t userId, std::string_view environment) override {
        const auto r =
            Q("SELECT key FROM cloud_items WHERE user_id = $1 AND environment = $2 "
              "ORDER BY key COLLATE \"C\"",
              userId, std::string(environment));
        std::vector<std::string> out;
        for (const auto& x : r) out.push_back(x[0].c_str());
        return out;
    }

    void PutCloudItem(int64_t userId, std::string_view environment, const CloudItemRow& item,
                      int64_t now) override {
        Q("INSERT INTO cloud_items(user_id, environment, key, value, saved_at) "
          "VALUES($1, $2, $3, $4, $5) ON CONFLICT (user_id, environment, key) DO UPDATE SET "
          "value = excluded.value, saved_at = excluded.saved_at",
          userId, std::string(environment), item.key, item.value, now);
    }

    bool DeleteCloudItem(int64_t userId, std::string_view environment,
                         std::string_view key) override {
        const auto r =
            Q("DELETE FROM cloud_items WHERE user_id = $1 AND environment = $2 AND "
              "key = $3",
              userId, std::string(environment), std::string(key));
        return r.affected_rows() > 0;
    }

    // Deletes tokens before sessions, because their foreign keys forbid removing a session they
    // still refer to.
    void DeleteExpired(int64_t now, int64_t throttlesBefore) override {
        Q("DELETE FROM access_tokens WHERE expires_at <= $1", now);
        Q("DELETE FROM refresh_tokens WHERE expires_at <= $1", now);
        Q("DELETE FROM reset_tokens WHERE expires_at <= $1", now);
        // Sessions whose tokens run longer stay until a later call finds the tokens gone; without
        // the NOT EXISTS tests one such session would fail the whole statement.
        Q("DELETE FROM sessions WHERE expires_at <= $1 "
          "AND NOT EXISTS(SELECT 1 FROM access_tokens a WHERE a.session_id = sessions.id) "
          "AND NOT EXISTS(SELECT 1 FROM refresh_tokens r WHERE r.session_id = sessions.id)",
          now);
        Q("DELETE FROM throttles WHERE window_start < $1", throttlesBefore);
    }

  private:
    Connection& c_;
    pqxx::transaction_base& tx_;
};

// For the log: the SQLSTATE and the first line of the message. The server's DETAIL lines can
// quote the values of a row (an address), which no log line may hold.
std::string Brief(const pqxx::sql_error& e) {
    std::string first = e.what();
    const std::size_t nl = first.find('\n');
    if (nl != std::string::npos) first.resize(nl);
    return e.sqlstate() + " " + first;
}

// The URL with a connect timeout, unless it names one.
std::string WithConnectTimeout(const std::string& url) {
    if (url.find("connect_timeout=") != std::string::npos) return url;
    // Joined with ? or & as the URL needs: one ending in /kelp gets ?connect_timeout=5, one with
    // ?sslmode=require gets &connect_timeout=5. The number is in seconds.
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=5";
}

// The URL without a password, for messages.
std::string Shown(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t at = url.find('@');
    const std::size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::string out = url;
    // An @ counts as the end of user and password just when it stands before the path. User info
    // of u:abc then shows as u:***; with no colon before the @ there is no password to mask.
    if (scheme != std::string::npos && at != std::string::npos && at < slash) {
        const std::size_t colon = url.find(':', scheme + 3);
        if (colon != std::string::npos && colon < at)
            out = url.substr(0, colon) + ":***" + url.substr(at);
    }
    const std::size_t pw = out.find("password=");
    if (pw != std::string::npos) {
        const std::size_t end = out.find('&', pw);
        out =
            out.substr(0, pw) + "password=***" + (end == std::string::npos ? "" : out.substr(end));
    }
    return out;
}

// Three guards with separate jobs: writeTurn_ lets one writer of this process through at a time,
// mutex_ protects free_, and generation_ is atomic because connections are opened and compared
// without mutex_ held.
class PostgresStorage final : public Storage {
  public:
    explicit PostgresStorage(PostgresOptions options)
        : options_(std::move(options)), url_(WithConnectTimeout(options_.url)) {}

    // Opens one connection at once, so a bad URL or an unreachable server fails at start, and
    // migrates on it before it enters the pool. With connections 4 the pool starts as one open
    // connection and three null slots; with 1 or less it holds one.
    void Open() {
        std::unique_ptr<Connection> first;
        try {
            first = Connect();
        } catch (const std::exception& e) {
            throw StorageOpenError(Shown(options_.url) + ": cannot connect: " + e.what());
        }
        Migrate(*first);
        free_.push_back(std::move(first));
        for (int i = 1; i < options_.connections; ++i) free_.push_back(nullptr);  // opened on use
    }

    // The waits are bounded one by one by busyTimeoutMs: write turn, free connection and, inside
    // the database, the lock of another instance. The work must not start another write through
    // Run on the same thread, as writeTurn_ is not recursive.
    void Run(Mode mode, const std::function<void(StorageTx&)>& work) override {
        const auto wait = std::chrono::milliseconds(options_.busyTimeoutMs);
        std::unique_lock<std::timed_mutex> writer(writeTurn_, std::defer_lock);
        // Taken before the lease, so writers that wait for their turn hold no connection that a
        // reader could use.
        if (mode == Mode::Write && !writer.try_lock_for(wait))
            throw StorageUnavailable("no write turn within the busy timeout");
        Lease lease(*this, wait);
        // A connection that the server dropped (a restart) fails at its first statement; one
        // new connection is tried before the request is answered as unavailable.
        for (int attempt = 0;; ++attempt) {
            Connection& c = lease.connection();
            try {
                RunOn(c, mode, work, attempt == 0);
                return;
            } catch (const Retry&) {
                lease.Renew();
            }
        }
    }

    int SchemaVersion() const override { return schema_; }

  private:
    struct Retry {};

    // Opens the transaction in one step and runs the work in another, because just the first may
    // be repeated: no work has run yet, so a second attempt cannot apply or report anything twice.
    void RunOn(Connection& c, Mode mode, const std::function<void(StorageTx&)>& work,
               bool mayRetry) {
        std::unique_ptr<pqxx::transaction_base> tx;
        try {
            if (mode == Mode::Write) {
                tx = std::make_unique<pqxx::work>(*c.conn);
                // Held until commit or rollback, which release it without a further call. It
                // serializes writers across all instances on this database, as writeTurn_ does
                // within one process.
                tx->exec_params("SELECT pg_advisory_xact_lock($1)", kWriteLock);
            } else {
                tx = std::make_unique<pqxx::read_transaction>(*c.conn);
            }
        } catch (const pqxx::broken_connection& e) {
            Broken(c);
            if (mayRetry) throw Retry{};
            throw StorageUnavailable(std::string("PostgreSQL connection lost: ") + e.what());
        } catch (const pqxx::sql_error& e) {
            if (IsUnavailable(e.sqlstate())) {
                // Classes 08 and 57 cover a lost connection and a server that shuts down, so the
                // connection is given up. Others, such as 55P03 for a lock timeout, leave it
                // usable and are reported without a retry.
                if (e.sqlstate().rfind("08", 0) == 0 || e.sqlstate().rfind("57", 0) == 0) {
                    Broken(c);
                    if (mayRetry) throw Retry{};
                }
                throw StorageUnavailable("PostgreSQL: " + Brief(e));
            }
            throw;
        }
        try {
            PgTx ptx(c, *tx);
            work(ptx);
            // Reached just when the work returns; an exception skips it, and destroying tx rolls
            // back. An ApiError thrown by the work passes the handlers below unchanged, since they
            // catch pqxx types alone.
            tx->commit();
        } catch (const pqxx::broken_connection& e) {
            Broken(c);
            throw StorageUnavailable(std::string("PostgreSQL connection lost: ") + e.what());
        } catch (const pqxx::in_doubt_error& e) {
            // The connection broke during commit, so whether the changes were stored is unknown;
            // repeating could apply them twice.
            Broken(c);
            throw StorageUnavailable(std::string("PostgreSQL commit in doubt: ") + e.what());
        } catch (const pqxx::sql_error& e) {
            if (IsUnavailable(e.sqlstate())) {
                if (e.sqlstate().rfind("08", 0) == 0 || e.sqlstate().rfind("57", 0) == 0) Broken(c);
                throw StorageUnavailable("PostgreSQL: " + Brief(e));
            }
            throw std::runtime_error("PostgreSQL: " + Brief(e));
        }
    }

    // Once one connection is found lost, every other one opened before is suspect too: they
    // are all opened again before their next use, so that a restarted server costs one retry.
    void Broken(Connection& c) {
        c.broken = true;
        generation_.fetch_add(1);
    }

    // Takes a connection out of the pool for the length of a scope. While it is held no other
    // thread can reach it, so Connection needs no lock of its own.
    class Lease {
      public:
        Lease(PostgresStorage& s, std::chrono::milliseconds wait) : s_(s) {
            std::unique_lock lock(s_.mutex_);
            if (!s_.returned_.wait_for(lock, wait, [&] { return !s_.free_.empty(); }))
                throw StorageUnavailable("no free storage connection");
            c_ = std::move(s_.free_.back());
            s_.free_.pop_back();
            // Unlocked before Renew, since connecting can take seconds and would block every other
            // lease and return.
            lock.unlock();
            // Three reasons to open anew: an empty slot, a broken connection, or one older than
            // the last loss seen. After a loss raises generation_ from 0 to 1, a pooled connection
            // of generation 0 is replaced by one of generation 1.
            if (!c_ || c_->broken || c_->generation < s_.generation_.load()) Renew();
        }
        ~Lease() {
            {
                std::lock_guard lock(s_.mutex_);
                s_.free_.push_back(c_ && !c_->broken ? std::move(c_) : nullptr);
            }
            s_.returned_.notify_one();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        void Renew() {
            c_.reset();
            try {
                c_ = s_.Connect();
            } catch (const std::exception& e) {
                throw StorageUnavailable(std::string("cannot connect to PostgreSQL: ") + e.what());
            }
        }
        Connection& connection() { return *c_; }

      private:
        PostgresStorage& s_;
        std::unique_ptr<Connection> c_;
    };

    std::unique_ptr<Connection> Connect() {
        auto c = std::make_unique<Connection>();
        // Read before connecting: a loss noticed meanwhile then makes the new connection look old,
        // which costs one reopening at worst, whereas reading it afterwards could pass a dead one
        // as current.
        c->generation = generation_.load();
        c->conn = std::make_unique<pqxx::connection>(url_);
        // A lock wait (another instance's write turn) ends in an error rather than forever.
        {
            pqxx::nontransaction setup(*c->conn);
            // A plain SET lasts for the whole session, so it covers each later transaction on this
            // connection; PostgreSQL takes the bare number as milliseconds.
            setup.exec(fmt::format("SET lock_timeout = {}", options_.busyTimeoutMs));
            setup.commit();
        }
        return c;
    }

    int StoredVersion(pqxx::transaction_base& tx) {
        // to_regclass yields null for a missing table, where selecting from it would raise an
        // error and abort the migration's transaction.
        const auto exists = tx.exec("SELECT to_regclass('kelp_schema') IS NOT NULL");
        if (!exists[0][0].as<bool>()) return 0;
        const auto r = tx.exec("SELECT version FROM kelp_schema");
        return r.empty() ? 0 : r[0][0].as<int>();
    }

    void RefuseNewer(int found) {
        if (found > int(kMigrations.size())) {
            throw StorageOpenError(
                fmt::format("{} holds schema version {}, newer than this server knows ({}); it is "
                            "left as it is",
                            Shown(options_.url), found, kMigrations.size()));
        }
    }

    // A session-level statement outside any transaction.
    static void Direct(Connection& c, const char* sql, int64_t key) {
        pqxx::nontransaction n(*c.conn);
        n.exec_params(sql, key);
        n.commit();
    }

    // Brings the schema to the newest version in one transaction, under a session-level lock that
    // outlives it. Since this connection goes on to the pool, the lock is released explicitly on
    // success and on failure; otherwise it would hold up other instances that start.
    void Migrate(Connection& c) {
        try {
            // Instances starting together migrate one after the other.
            Direct(c, "SELECT pg_advisory_lock($1)", kMigrationLock);
            try {
                pqxx::work tx(*c.conn);
                int version = StoredVersion(tx);
                RefuseNewer(version);
                if (version == 0) {
                    tx.exec("CREATE TABLE IF NOT EXISTS kelp_schema(version INTEGER NOT NULL)");
                    tx.exec("INSERT INTO kelp_schema(version) VALUES(0)");
                }
                // The stored version doubles as the index of the first entry still to run: an
                // empty database runs 0, 1 and 2 and ends at 3, one at version 2 runs just entry
                // 2. A failing entry undoes the earlier ones of this run as well.
                for (; version < int(kMigrations.size()); ++version) {
                    tx.exec(kMigrations[std::size_t(version)]);
                    tx.exec_params("UPDATE kelp_schema SET version = $1", version + 1);
                }
                tx.commit();
                schema_ = version;
            } catch (...) {
                // tx went out of scope on the way to this handler; pqxx allows one transaction
                // object at a time on a connection, so Direct could not run before that.
                Direct(c, "SELECT pg_advisory_unlock($1)", kMigrationLock);
                throw;
            }
            Direct(c, "SELECT pg_advisory_unlock($1)", kMigrationLock);
        } catch (const StorageOpenError&) {
            throw;
        } catch (const std::exception& e) {
            throw StorageOpenError(Shown(options_.url) + ": migration failed: " + e.what());
        }
    }

    PostgresOptions options_;
    std::string url_;
    std::timed_mutex writeTurn_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> free_;
    std::atomic<uint64_t> generation_{0};
    int schema_ = 0;
};

}  // namespace

bool IsPostgresUrl(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

// The newest version equals the number of migrations, 3 at present, so appending an entry raises
// it.
int PostgresSchemaVersion() {
    return int(kMigrations.size());
}

std::unique_ptr<Storage> OpenPostgresStorage(const PostgresOptions& options) {
    if (!IsPostgresUrl(options.url)) throw StorageOpenError("not a postgresql:// URL");
    auto s = std::make_unique<PostgresStorage>(options);
    s->Open();
    return s;
}

}  // namespace kelp::server
