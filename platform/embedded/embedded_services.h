#pragma once
// What a game runs on when nothing else was put in a slot. The account service, the record
// and Google sign-in need a place to keep accounts (the app gives them the data directory,
// platform/backend/) or a server; without one they say so at the dependency check and refuse
// every operation. The ads are the game's own (platform/ads/house_ads.h).
#include <string>
#include <vector>

#include "platform/hosted_services.h"

namespace kelp {

/// No account service was configured: the dependency check reports it missing.
class UnconfiguredAccounts final : public AccountService {
  public:
    std::string_view kind() const override { return "unconfigured"; }
    AsyncResult<DependencyStatus> CheckDependencies(const Completions& done) override;
    AsyncResult<AccountUser> SignIn(const Completions& done, std::string, std::string) override;
    AsyncResult<AccountUser> Register(const Completions& done, std::string, std::string) override;
    AsyncOperation UpdateDisplayName(const Completions& done, std::string) override;
    AsyncOperation SendPasswordReset(const Completions& done, std::string) override;
    AsyncResult<AccountUser> SignInWithGoogle(const Completions& done, std::string) override;
    AsyncOperation Refresh(const Completions& done) override;
    void SignOut() override {}
    std::optional<AccountUser> CurrentUser() const override { return std::nullopt; }
};

class UnconfiguredRecord final : public ProgressRecord {
  public:
    std::string_view kind() const override { return "unconfigured"; }
    AsyncResult<RecordSnapshot> Load(const Completions& done, std::string uid) override;
    AsyncResult<RecordSaveOutcome> Save(const Completions& done, std::string uid,
                                        RecordSave save) override;
};

class UnconfiguredGoogleSignIn final : public GoogleSignIn {
  public:
    std::string_view kind() const override { return "unconfigured"; }
    void Configure(GoogleSignInConfiguration) override {}
    AsyncResult<GoogleUser> SignIn(const Completions& done) override;
};

/// Opens nothing (the app installs the one that starts the desktop's browser).
class NoBrowser final : public UrlOpener {
  public:
    std::string_view kind() const override { return "embedded"; }
    bool Open(const std::string& address, std::string& error) override;
};

template <class Interface>
class EmbeddedSlot final : public Interface {
  public:
    std::string_view kind() const override { return "embedded"; }
};

}  // namespace kelp
