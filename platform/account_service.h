#pragma once
// The player's account: registration, sign-in (e-mail and password, or a Google ID token),
// the display name, password-reset mail and sign-out. Every operation runs off the main
// thread and posts its outcome to the caller's completion queue; the outcome carries the
// service's code and failure text (AccountCode), or says it was cancelled.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/async_operation.h"
#include "platform/hosted_service.h"

namespace kelp {

/// The codes the account panels tell apart (any other code is a plain failure).
enum AccountCode : int {
    kEmailAlreadyInUse = 8,
    kInvalidEmail = 11,
    kWrongPassword = 12,
    kUserNotFound = 14,
    kWeakPassword = 23,
    kMissingEmail = 37,
    kMissingPassword = 38,
    /// No answer: the service cannot be reached, or it took too long.
    kNetworkError = 1000,
};

/// Result of the dependency check: 0 usable, else why not.
enum class DependencyStatus : int {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavailableMissing = 3,
    UnavailablePermission = 4,
    UnavailableUpdateRequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};

/// "Available", "UnavailableInvalid", ...
const char* DependencyStatusName(DependencyStatus status);

struct AccountUser {
    std::string uid;
    std::string email;
    std::string displayName;
    bool operator==(const AccountUser&) const = default;
};

using Completions = std::shared_ptr<CompletionQueue>;

class AccountService : public HostedService {
  public:
    /// Whether the service can be used at all, judged locally (configuration, files): it
    /// never waits for the network, so an offline service is usable and its operations fail.
    virtual AsyncResult<DependencyStatus> CheckDependencies(const Completions& done) = 0;
    virtual AsyncResult<AccountUser> SignIn(const Completions& done, std::string email,
                                            std::string password) = 0;
    /// Creates the account and signs it in.
    virtual AsyncResult<AccountUser> Register(const Completions& done, std::string email,
                                              std::string password) = 0;
    /// Sets the signed-in user's display name.
    virtual AsyncOperation UpdateDisplayName(const Completions& done, std::string name) = 0;
    virtual AsyncOperation SendPasswordReset(const Completions& done, std::string email) = 0;
    /// Signs in with an ID token from the configured Google issuer.
    virtual AsyncResult<AccountUser> SignInWithGoogle(const Completions& done,
                                                      std::string idToken) = 0;
    /// Renews the signed-in session's tokens.
    virtual AsyncOperation Refresh(const Completions& done) = 0;
    /// Forgets the signed-in user at once (and ends the session with the service).
    virtual void SignOut() = 0;
    /// The signed-in user, as of the last completion applied on the main thread.
    virtual std::optional<AccountUser> CurrentUser() const = 0;

    /// The signed-in user's id; empty when nobody is signed in.
    std::string CurrentUserId() const {
        auto user = CurrentUser();
        return user ? user->uid : std::string();
    }
};

}  // namespace kelp
