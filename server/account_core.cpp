/*
 * Turns credentials into sessions, and access tokens back into accounts. Registration, both kinds
 * of sign-in and refresh end in Grant, which issues the token pair inside the caller's write
 * transaction; the calls that take an access token begin with RequireSession inside their own.
 * Storage receives token hashes, while the plain tokens go back in the grant. Because passwords
 * are hashed between transactions, Register and SignIn must settle again, in the write, what their
 * earlier read told them.
 */
#include "server/account_core.h"

#include <chrono>

#include "server/api_error.h"
#include "server/email_address.h"
#include "server/json_log.h"
#include "server/request_json.h"
#include "server/throttle.h"
#include "server/tokens.h"

namespace kelp::server {
namespace {

constexpr std::size_t kMinPasswordCharacters = 8;
constexpr std::size_t kMaxPasswordBytes = 256;
constexpr std::size_t kMaxNameCharacters = 64;

ThrottleRule SignInRule(const CoreSettings& s) {
    return {"sign-in", s.signInFailuresPerAddress, s.signInFailureWindow};
}

// An empty string counts as missing, so a blank field gets the refusal for a missing one rather
// than for a malformed one.
bool Present(const std::optional<std::string>& v) {
    return v && !v->empty();
}

// A count of 0 is refused here, yet an account can still have an empty name: Register skips this
// check when no name is given and stores an empty string.
void CheckDisplayName(const std::string& name) {
    const std::size_t n = CountCharacters(name);
    if (n < 1 || n > kMaxNameCharacters) {
        throw ApiError(ErrorCode::InvalidDisplayName,
                       "displayName: " + std::to_string(n) + " characters; expected 1 to 64");
    }
}

void CheckAddress(const std::optional<std::string>& email) {
    if (!Present(email)) throw ApiError(ErrorCode::MissingEmail, "email: missing");
}

}  // namespace

int64_t SystemNow() {
    using namespace std::chrono;
    // Wall-clock time, because expiry times are stored and must mean the same to another process,
    // which a steady clock does not offer. Fractions of a second are cut off.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

SessionOwner RequireSession(StorageTx& tx, std::string_view accessToken, int64_t now) {
    if (accessToken.empty()) {
        throw ApiError(ErrorCode::Unauthenticated, "sign in first: no access token was sent");
    }
    // Looked up by hash, since that is the form in which Grant stores tokens. The cases below
    // share one refusal, so the caller does not learn which of them applied.
    auto owner = tx.LiveAccess(HashToken(accessToken), now);
    // A player's token opens the player API only.
    if (!owner || owner->scope.kind != "account") {
        throw ApiError(ErrorCode::Unauthenticated,
                       "the access token is unknown, expired or of a session that has ended");
    }
    return *owner;
}

// The minimum counts characters but the maximum counts bytes, so 129 letters of two bytes each
// come to 258 bytes and are refused as too long.
void CheckNewPassword(const std::optional<std::string>& password) {
    if (!Present(password)) throw ApiError(ErrorCode::MissingPassword, "password: missing");
    if (CountCharacters(*password) < kMinPasswordCharacters) {
        throw ApiError(ErrorCode::WeakPassword, "password: fewer than 8 characters");
    }
    if (password->size() > kMaxPasswordBytes) {
        throw ApiError(ErrorCode::PasswordTooLong, "password: longer than 256 bytes");
    }
}

AccountCore::AccountCore(Storage& storage, PasswordHasher& hasher, JsonLog& log,
                         CoreSettings settings, NowFn now)
    : storage_(storage),
      hasher_(hasher),
      log_(log),
      settings_(std::move(settings)),
      now_(std::move(now)) {}

// Works in the caller's transaction, so the session and both tokens are stored together with
// whatever else that transaction does. Without a sessionId a new session is inserted; with one, as
// from Refresh, that session is extended and gets a further pair.
SessionGrant AccountCore::Grant(StorageTx& tx, const AccountRow& account, int64_t now,
                                std::optional<int64_t> sessionId) {
    SessionGrant g;
    g.account = {account.uid, account.email, account.displayName};
    g.accessToken = NewToken();
    g.refreshToken = NewToken();
    g.accessExpiresIn = settings_.accessTtl;
    g.refreshExpiresIn = settings_.refreshTtl;
    // The session and its newest refresh token end at the same moment: with the default of 30
    // days, a refresh on day 20 moves the end to day 50. The access token has its own lifetime,
    // one hour by default.
    const int64_t sessionEnd = now + settings_.refreshTtl;
    const int64_t id = sessionId ? *sessionId : tx.InsertSession(account.id, now, sessionEnd, {});
    if (sessionId) tx.ExtendSession(id, sessionEnd);
    tx.InsertAccessToken(HashToken(g.accessToken), id, now + settings_.accessTtl);
    tx.InsertRefreshToken(HashToken(g.refreshToken), id, sessionEnd);
    return g;
}

SessionGrant AccountCore::Register(const std::optional<std::string>& email,
                                   const std::optional<std::string>& password,
                                   const std::optional<std::string>& displayName) {
    CheckAddress(email);
    // CheckNewPassword tests this again, but the documented order needs it ahead of the e-mail's
    // form: a malformed address sent without a password is answered with MissingPassword.
    if (!Present(password)) throw ApiError(ErrorCode::MissingPassword, "password: missing");
    if (!IsWellFormedEmail(*email))
        throw ApiError(ErrorCode::InvalidEmail, "email: not a well-formed address");
    CheckNewPassword(password);
    if (displayName) CheckDisplayName(*displayName);

    const std::string lower = LowerEmail(*email);
    // This read spares the hashing when the address is already taken. It does not reserve the
    // address: another registration may commit before the write below, so the result of
    // InsertAccount decides.
    bool taken = false;
    storage_.Run(Storage::Mode::Read,
                 [&](StorageTx& tx) { taken = tx.AccountByEmail(lower).has_value(); });
    if (taken) throw ApiError(ErrorCode::EmailInUse, "email: already in use");

    NewAccount a;
    a.uid = RandomHex(16);
    // Kept twice: as typed, for showing, and in lower case, for the lookup that finds the address
    // in any letter case.
    a.email = *email;
    a.emailLower = lower;
    a.displayName = displayName.value_or("");
    a.passwordHash = hasher_.Hash(*password);
    SessionGrant grant;
    bool inserted = false;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        a.createdAt = now;
        const auto id = tx.InsertAccount(a);
        // No id means the address was taken since the read. Nothing is granted, and the refusal
        // follows once the transaction is over.
        if (!id) return;
        inserted = true;
        AccountRow row{*id, a.uid, a.email, a.displayName, a.passwordHash, now};
        grant = Grant(tx, row, now, std::nullopt);
    });
    if (!inserted) throw ApiError(ErrorCode::EmailInUse, "email: already in use");
    log_.Info("account_created", {{"uid", a.uid}, {"email", log_.Email(a.email)}});
    return grant;
}

SessionGrant AccountCore::SignIn(const std::optional<std::string>& email,
                                 const std::optional<std::string>& password) {
    CheckAddress(email);
    if (!Present(password)) throw ApiError(ErrorCode::MissingPassword, "password: missing");
    if (!IsWellFormedEmail(*email))
        throw ApiError(ErrorCode::InvalidEmail, "email: not a well-formed address");

    const std::string lower = LowerEmail(*email);
    // Failures are counted under the hash of the lower-cased address, so typing it in another
    // letter case does not start a fresh count.
    const TokenHash subject = HashToken(lower);
    const ThrottleRule rule = SignInRule(settings_);
    std::optional<AccountRow> account;
    int64_t wait = 0;
    storage_.Run(Storage::Mode::Read, [&](StorageTx& tx) {
        if (settings_.addressLimits) wait = ThrottleWait(tx, rule, subject, now_());
        // While a wait is running the account is not even looked up, so the right password is
        // refused as well until the wait is over.
        if (wait == 0) account = tx.AccountByEmail(lower);
    });
    if (wait > 0) {
        log_.Warn("sign_in_limited", {{"email", log_.Email(*email)}});
        throw ApiError(ErrorCode::RateLimited,
                       "too many wrong passwords for this address; try again later", int(wait));
    }
    if (!account) throw ApiError(ErrorCode::NoSuchUser, "no account has this e-mail address");

    // No stored password is longer than the limit, so a longer one is wrong without hashing it.
    const bool good =
        password->size() <= kMaxPasswordBytes && hasher_.Verify(account->passwordHash, *password);
    if (!good) {
        if (settings_.addressLimits) {
            // The failure is counted in a transaction of its own, finished before the throw below,
            // so the refusal cannot undo the count.
            storage_.Run(Storage::Mode::Write,
                         [&](StorageTx& tx) { ThrottleCount(tx, rule, subject, now_()); });
        }
        log_.Info("sign_in_refused", {{"uid", account->uid}});
        throw ApiError(ErrorCode::WrongPassword, "the password is wrong");
    }

    std::string rehashed;
    // The plain password is at hand only during a sign-in, so this is the moment to renew an
    // outdated hash. It is computed before the write transaction, which would otherwise stay open
    // for the whole hashing.
    if (hasher_.NeedsRehash(account->passwordHash)) rehashed = hasher_.Hash(*password);
    SessionGrant grant;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        // A reset may have set another password while this one was checked.
        auto current = tx.AccountById(account->id);
        if (!current || current->passwordHash != account->passwordHash) {
            throw ApiError(ErrorCode::WrongPassword, "the password is wrong");
        }
        // Must stay behind the comparison above: the new hash is of the password just checked, and
        // would otherwise overwrite one set by a reset in the meantime.
        if (!rehashed.empty()) tx.SetPasswordHash(account->id, rehashed);
        // Success wipes the failures: with the default limit of 10, nine wrong passwords followed
        // by the right one leave the full allowance again.
        if (settings_.addressLimits) ThrottleClear(tx, rule, subject);
        grant = Grant(tx, *current, now, std::nullopt);
    });
    log_.Info("signed_in", {{"uid", account->uid}, {"rehashed", !rehashed.empty()}});
    return grant;
}

SessionGrant AccountCore::SignInWithIdentity(const std::string& issuer, const std::string& subject,
                                             const std::string& email, const std::string& name) {
    // What the issuer says is shown, never trusted to find an account: an address that is not
    // plainly well formed is dropped, and the name cut to what a display name may hold.
    const std::string shownEmail = IsWellFormedEmail(email) ? email : "";
    std::string shownName;
    std::size_t characters = 0;
    // Copies whole characters: a lead byte goes together with the continuation bytes (10xxxxxx)
    // after it, so a name of 70 two-byte letters is cut to 64 letters in 128 bytes and not in the
    // middle of one.
    for (std::size_t i = 0; i < name.size() && characters < kMaxNameCharacters; ++characters) {
        std::size_t next = i + 1;
        while (next < name.size() && (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80)
            ++next;
        shownName.append(name, i, next - i);
        i = next;
    }
    SessionGrant grant;
    bool created = false;
    const std::string uid = RandomHex(16);
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        // Set again inside the body, so that if the body is run more than once, a creation from an
        // abandoned run is not logged.
        created = false;
        auto account = tx.AccountByIdentity(issuer, subject);
        if (!account) {
            NewIdentityAccount a{uid, issuer, subject, shownEmail, shownName, now};
            if (auto id = tx.InsertIdentityAccount(a)) {
                created = true;
                account = AccountRow{*id, a.uid, a.email, a.displayName, "", now};
            } else {
                // The insert gives no id when, for instance, another first sign-in has just stored
                // the same identity; that account is then used instead of failing.
                account = tx.AccountByIdentity(issuer, subject);
            }
            if (!account) throw StorageUnavailable("identity vanished while signing in");
        } else if (account->email != shownEmail) {
            // The stored address follows the issuer at later sign-ins, and becomes empty if the
            // issuer's is no longer well formed. The name is taken only at creation, so one set
            // through SetDisplayName survives.
            tx.SetIdentityEmail(account->id, issuer, subject, shownEmail);
            account->email = shownEmail;
        }
        grant = Grant(tx, *account, now, std::nullopt);
    });
    log_.Info(created ? "account_created" : "signed_in",
              {{"uid", grant.account.uid}, {"provider", "google"}});
    return grant;
}

SessionGrant AccountCore::Refresh(const std::optional<std::string>& refreshToken) {
    if (!refreshToken || refreshToken->empty()) {
        throw ApiError(ErrorCode::MissingField, "refreshToken: missing");
    }
    const TokenHash hash = HashToken(*refreshToken);
    // Starts as Unknown, so each early return in the body that sets no outcome ends in the same
    // InvalidRefreshToken refusal.
    enum class Outcome { Granted, Unknown, Reused } outcome = Outcome::Unknown;
    SessionGrant grant;
    int64_t revokedSession = 0;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        auto row = tx.Refresh(hash);
        // A player's refresh token is renewed by the player API only.
        if (!row || row->scope.kind != "account") return;
        // Tested ahead of expiry and revocation, so a replayed token is reported as reused even
        // when its session has already ended.
        if (row->spent) {
            // A spent token coming back means two holders: end the session for both. This is
            // committed; the refusal is reported after.
            tx.RevokeSession(row->sessionId, now);
            revokedSession = row->sessionId;
            outcome = Outcome::Reused;
            return;
        }
        // The end itself is excluded: a token with expiresAt 1060 still works at 1059 and is
        // refused at 1060.
        if (row->sessionRevoked || row->expiresAt <= now || row->sessionExpiresAt <= now) return;
        auto account = tx.AccountById(row->userId);
        if (!account) return;
        // Spending the old token and granting the new pair belong in one transaction: apart, a
        // failure between them could leave the client with no usable token, or with two.
        tx.SpendRefresh(hash, now);
        grant = Grant(tx, *account, now, row->sessionId);
        outcome = Outcome::Granted;
    });
    switch (outcome) {
        case Outcome::Granted:
            return grant;
        case Outcome::Reused:
            log_.Warn("refresh_reused", {{"session", revokedSession}});
            throw ApiError(ErrorCode::RefreshTokenReused,
                           "the refresh token was already used; the session has been ended");
        case Outcome::Unknown:
            break;
    }
    throw ApiError(ErrorCode::InvalidRefreshToken,
                   "the refresh token is unknown, expired or of a session that has ended");
}

// A missing or dead token makes RequireSession throw before anything is revoked. A second sign-out
// with the same token is therefore refused as unauthenticated, because the first one ended the
// session.
void AccountCore::SignOut(std::string_view accessToken) {
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        const SessionOwner owner = RequireSession(tx, accessToken, now);
        tx.RevokeSession(owner.sessionId, now);
    });
}

AccountView AccountCore::Me(std::string_view accessToken) {
    AccountView v;
    storage_.Run(Storage::Mode::Read, [&](StorageTx& tx) {
        const SessionOwner owner = RequireSession(tx, accessToken, now_());
        auto a = tx.AccountById(owner.userId);
        // A live session does not prove that the account's row is still there, so the missing row
        // is answered like a missing sign-in.
        if (!a) throw ApiError(ErrorCode::Unauthenticated, "the account no longer exists");
        v = {a->uid, a->email, a->displayName};
    });
    return v;
}

AccountView AccountCore::SetDisplayName(std::string_view accessToken,
                                        const std::optional<std::string>& name) {
    AccountView v;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        // The session is checked before the name, so a caller who is not signed in hears that
        // first, whatever name was sent.
        const SessionOwner owner = RequireSession(tx, accessToken, now_());
        if (!name) throw ApiError(ErrorCode::MissingField, "displayName: missing");
        CheckDisplayName(*name);
        tx.SetDisplayName(owner.userId, *name);
        // Read back in the same transaction, so the view shows the row as stored. A missing row
        // throws here, ahead of the use of its fields.
        auto a = tx.AccountById(owner.userId);
        if (!a) throw ApiError(ErrorCode::Unauthenticated, "the account no longer exists");
        v = {a->uid, a->email, a->displayName};
    });
    return v;
}

}  // namespace kelp::server
