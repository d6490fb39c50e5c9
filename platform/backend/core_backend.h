#pragma once
// The service core in this process, for a game with no server configured: accounts and
// records in accounts.sqlite, reset mail in outbox/, both in the game's data directory, and
// the reset page served on 127.0.0.1 (its address is where the mailed links point).
#include <memory>
#include <string>

#include "platform/backend/account_backend.h"

namespace kelp {

struct CoreBackendOptions {
    std::string dataDir;
    /// Serve the reset page (and the service's API) on 127.0.0.1; off for tests that need
    /// no page.
    bool serveResetPage = true;
    /// The OpenID issuer whose ID tokens sign in, and the game's client id there; Google
    /// sign-in is refused while either is empty.
    std::string googleIssuer;
    std::string googleClientId;
};

class CoreBackend final : public AccountBackend {
  public:
    /// Opens the storage and the outbox; what fails is kept for Check() and logged.
    explicit CoreBackend(CoreBackendOptions options);
    ~CoreBackend() override;
    CoreBackend(const CoreBackend&) = delete;
    CoreBackend& operator=(const CoreBackend&) = delete;

    const char* kind() const override { return "embedded"; }
    DependencyStatus Check() override;
    /// Where the reset page is served ("http://127.0.0.1:PORT"); empty when it is not.
    const std::string& pageUrl() const;

    Outcome<SessionTokens> Register(const std::string& email, const std::string& password) override;
    Outcome<SessionTokens> SignIn(const std::string& email, const std::string& password) override;
    Outcome<SessionTokens> SignInWithGoogle(const std::string& idToken) override;
    Outcome<SessionTokens> Refresh(const std::string& refreshToken) override;
    Outcome<Done> SignOut(const std::string& accessToken) override;
    Outcome<AccountUser> SetDisplayName(const std::string& accessToken,
                                        const std::string& name) override;
    Outcome<Done> RequestPasswordReset(const std::string& email) override;
    Outcome<RecordSnapshot> GetRecord(const std::string& accessToken,
                                      const std::string& uid) override;
    Outcome<RecordSaveOutcome> PutRecord(const std::string& accessToken, const std::string& uid,
                                         const RecordSave& save) override;

    /// An item's kept earlier versions as the service answers them (JSON); a refusal's
    /// message when there are none to show.
    std::string Versions(const std::string& accessToken, const std::string& uid,
                         const std::string& key);

  private:
    struct Parts;
    std::unique_ptr<Parts> p_;
};

}  // namespace kelp
