#pragma once
// Accounts and sessions: registration with an e-mail address and a password, sign-in, the
// display name, and sessions of a short-lived access token with a rotating refresh token.
// Every operation is one storage transaction (password hashing runs outside them); a refusal
// is an ApiError and changes nothing, except where said.
#include <optional>
#include <string>
#include <string_view>

#include "server/core_settings.h"
#include "server/password_hasher.h"
#include "server/storage.h"

namespace kelp::server {

class JsonLog;

struct AccountView {
    std::string uid;
    std::string email;
    std::string displayName;
};

struct SessionGrant {
    AccountView account;
    std::string accessToken;
    std::string refreshToken;
    int64_t accessExpiresIn = 0;
    int64_t refreshExpiresIn = 0;
};

/// The user an access token speaks for, found in `tx`; throws ApiError Unauthenticated for a
/// missing, unknown or expired token or a revoked session.
SessionOwner RequireSession(StorageTx& tx, std::string_view accessToken, int64_t now);

/// Passwords: 8 characters to 256 bytes. Throws MissingPassword, WeakPassword, PasswordTooLong.
void CheckNewPassword(const std::optional<std::string>& password);

class AccountCore {
  public:
    AccountCore(Storage& storage, PasswordHasher& hasher, JsonLog& log, CoreSettings settings,
                NowFn now = SystemNow);

    /// Checks, in order: e-mail given (37), password given (38), e-mail well formed (11),
    /// password of 8 characters (23) and at most 256 bytes, display name when given, e-mail
    /// not taken in any letter case (8). The new account is signed in.
    SessionGrant Register(const std::optional<std::string>& email,
                          const std::optional<std::string>& password,
                          const std::optional<std::string>& displayName);

    /// Checks e-mail given (37), password given (38), well formed (11), then the address's
    /// recent failures (rate limit), the account (14) and the password (12).
    SessionGrant SignIn(const std::optional<std::string>& email,
                        const std::optional<std::string>& password);

    /// Signs in the account of an outside identity (issuer, subject), creating it at the first
    /// sign-in. It is never joined to a password account, whatever its e-mail address.
    SessionGrant SignInWithIdentity(const std::string& issuer, const std::string& subject,
                                    const std::string& email, const std::string& name);

    /// Spends the refresh token for a new pair. A token spent before revokes its session
    /// (that revocation is kept) and is refused as reused.
    SessionGrant Refresh(const std::optional<std::string>& refreshToken);

    /// Ends the access token's session, on every instance at once.
    void SignOut(std::string_view accessToken);

    AccountView Me(std::string_view accessToken);
    /// 1 to 64 characters.
    AccountView SetDisplayName(std::string_view accessToken,
                               const std::optional<std::string>& name);

  private:
    SessionGrant Grant(StorageTx& tx, const AccountRow& account, int64_t now,
                       std::optional<int64_t> sessionId);

    Storage& storage_;
    PasswordHasher& hasher_;
    JsonLog& log_;
    CoreSettings settings_;
    NowFn now_;
};

}  // namespace kelp::server
