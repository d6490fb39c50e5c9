#pragma once
// Where the service keeps its accounts, sessions, tokens and records. The service core asks for
// one transaction at a time and composes it from the operations of StorageTx; a backend
// (SQLite now, others later) implements them with bound parameters only. Times are Unix
// seconds; tokens arrive as their SHA-256.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/tokens.h"

namespace kelp::server {

/// Storage cannot serve now (busy past its wait, a disk error, closed); the request may be
/// repeated. The message is for the log, never for the client.
struct StorageUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct AccountRow {
    int64_t id = 0;
    std::string uid;
    std::string email;  // as typed at registration
    std::string displayName;
    std::string passwordHash;
    int64_t createdAt = 0;
};

struct NewAccount {
    std::string uid;
    std::string email;
    std::string emailLower;
    std::string displayName;
    std::string passwordHash;
    int64_t createdAt = 0;
};

/// An account signed in by an outside issuer: known by (issuer, subject) alone.
struct NewIdentityAccount {
    std::string uid;
    std::string issuer;
    std::string subject;
    std::string email;  // shown only; never used to find or join an account
    std::string displayName;
    int64_t createdAt = 0;
};

/// What a session opens: the account API ("account"), or the player API ("player") with the
/// cloud saves of one environment.
struct SessionScope {
    std::string kind = "account";
    std::string environment;
};

/// A session an access token belongs to, while both are live.
struct SessionOwner {
    int64_t sessionId = 0;
    int64_t userId = 0;
    std::string uid;
    SessionScope scope;
};

struct RefreshRow {
    int64_t sessionId = 0;
    int64_t userId = 0;
    int64_t expiresAt = 0;
    bool spent = false;
    bool sessionRevoked = false;
    int64_t sessionExpiresAt = 0;
    SessionScope scope;
};

struct ResetRow {
    int64_t userId = 0;
    int64_t expiresAt = 0;
    bool consumed = false;
};

/// A counter of attempts in a window (sign-in failures, reset requests) for one subject.
struct ThrottleRow {
    int64_t windowStart = 0;
    int64_t count = 0;
};

/// A record as a whole: its newest revision and when it was written.
struct RecordHead {
    int64_t revision = 0;
    int64_t updatedAt = 0;
};

/// A record item as held now, with its earlier values (encoded by record_history.h, kept in
/// the item's own row so that saving an item writes one row).
struct ItemRow {
    std::string key;
    std::string value;
    int64_t version = 0;   // per key, from 1
    int64_t revision = 0;  // the record's revision that wrote it
    int64_t savedAt = 0;
    std::string history;
};

/// A player's cloud-saved value (JSON text) under its key, in one environment.
struct CloudItemRow {
    std::string key;
    std::string value;
};

class StorageTx {
  public:
    virtual ~StorageTx() = default;

    // Accounts.
    /// The new account's id; nullopt when the lower-cased e-mail is already taken.
    virtual std::optional<int64_t> InsertAccount(const NewAccount& account) = 0;
    virtual std::optional<AccountRow> AccountByEmail(std::string_view emailLower) = 0;
    virtual std::optional<AccountRow> AccountById(int64_t id) = 0;
    virtual void SetDisplayName(int64_t userId, std::string_view name) = 0;
    virtual void SetPasswordHash(int64_t userId, std::string_view hash) = 0;

    // Accounts of outside issuers (Google), by (issuer, subject); their email is the last one
    // the issuer gave and is never looked up.
    virtual std::optional<AccountRow> AccountByIdentity(std::string_view issuer,
                                                        std::string_view subject) = 0;
    /// The new account's id; nullopt when (issuer, subject) already has one.
    virtual std::optional<int64_t> InsertIdentityAccount(const NewIdentityAccount& account) = 0;
    virtual void SetIdentityEmail(int64_t userId, std::string_view issuer, std::string_view subject,
                                  std::string_view email) = 0;

    // Sessions and their tokens.
    virtual int64_t InsertSession(int64_t userId, int64_t now, int64_t expiresAt,
                                  const SessionScope& scope) = 0;
    virtual void ExtendSession(int64_t sessionId, int64_t expiresAt) = 0;
    virtual void InsertAccessToken(const TokenHash& hash, int64_t sessionId, int64_t expiresAt) = 0;
    virtual void InsertRefreshToken(const TokenHash& hash, int64_t sessionId,
                                    int64_t expiresAt) = 0;
    /// The owner of an access token that is unexpired, of a session neither revoked nor expired.
    virtual std::optional<SessionOwner> LiveAccess(const TokenHash& hash, int64_t now) = 0;
    virtual std::optional<RefreshRow> Refresh(const TokenHash& hash) = 0;
    virtual void SpendRefresh(const TokenHash& hash, int64_t now) = 0;
    virtual void RevokeSession(int64_t sessionId, int64_t now) = 0;
    virtual void RevokeUserSessions(int64_t userId, int64_t now) = 0;

    // Password resets.
    /// Retires every unconsumed token of the user (a newer one replaces them).
    virtual void RetireResetTokens(int64_t userId, int64_t now) = 0;
    virtual void InsertResetToken(const TokenHash& hash, int64_t userId, int64_t now,
                                  int64_t expiresAt) = 0;
    virtual std::optional<ResetRow> ResetToken(const TokenHash& hash) = 0;
    virtual void ConsumeResetToken(const TokenHash& hash, int64_t now) = 0;

    // Throttles: `scope` names the counter ("sign-in", "reset"), `subject` what it counts.
    virtual std::optional<ThrottleRow> Throttle(std::string_view scope,
                                                const TokenHash& subject) = 0;
    virtual void SetThrottle(std::string_view scope, const TokenHash& subject,
                             const ThrottleRow& row) = 0;

    // Progress records: one row per item; the record is the items of a user.
    /// The highest revision and latest save among the user's items; nullopt when there are none.
    virtual std::optional<RecordHead> Record(int64_t userId) = 0;
    /// Every item without its history, in no particular order.
    virtual std::vector<ItemRow> Items(int64_t userId) = 0;
    /// One item with its history.
    virtual std::optional<ItemRow> Item(int64_t userId, std::string_view key) = 0;
    virtual void PutItem(int64_t userId, const ItemRow& item) = 0;

    // Cloud saves of players, per environment.
    /// The items of `keys` that exist, in no particular order.
    virtual std::vector<CloudItemRow> CloudItems(int64_t userId, std::string_view environment,
                                                 const std::vector<std::string>& keys) = 0;
    /// Every key, sorted.
    virtual std::vector<std::string> CloudKeys(int64_t userId, std::string_view environment) = 0;
    virtual void PutCloudItem(int64_t userId, std::string_view environment,
                              const CloudItemRow& item, int64_t now) = 0;
    /// False when there was no such key.
    virtual bool DeleteCloudItem(int64_t userId, std::string_view environment,
                                 std::string_view key) = 0;

    /// Drops tokens past their expiry and throttles older than `throttlesBefore`.
    virtual void DeleteExpired(int64_t now, int64_t throttlesBefore) = 0;
};

class Storage {
  public:
    enum class Mode { Read, Write };
    virtual ~Storage() = default;

    /// Runs `work` in one transaction, committed when it returns and rolled back when it
    /// throws (the exception goes on). Write transactions are serialised against each other.
    /// Throws StorageUnavailable when no transaction can be had.
    virtual void Run(Mode mode, const std::function<void(StorageTx&)>& work) = 0;

    /// The schema version the storage holds.
    virtual int SchemaVersion() const = 0;
};

}  // namespace kelp::server
