#pragma once
// Hosted services that only record what the game asks of them, for tests that check the calls.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "game/accounts/auth_manager.h"
#include "game/flow/game_context.h"

namespace kelp::testing {

/// Keeps every save's items; each save succeeds at the next frame, and the user has no record.
class RecordingRecord final : public ProgressRecord {
  public:
    std::string_view kind() const override { return "recording"; }
    AsyncResult<RecordSnapshot> Load(const Completions& done, std::string) override {
        AsyncResult<RecordSnapshot> op;
        done->Post([op]() mutable { op.Succeed({}); });
        return op;
    }
    AsyncResult<RecordSaveOutcome> Save(const Completions& done, std::string,
                                        RecordSave save) override {
        saves.push_back(std::move(save.items));
        AsyncResult<RecordSaveOutcome> op;
        const int64_t revision = static_cast<int64_t>(saves.size());
        done->Post([op, revision]() mutable { op.Succeed({revision, true, false}); });
        return op;
    }
    std::vector<std::vector<RecordItem>> saves;
};

/// One user, signed in from the start; every other operation fails.
class SignedInAccounts final : public AccountService {
  public:
    std::string_view kind() const override { return "recording"; }
    AsyncResult<DependencyStatus> CheckDependencies(const Completions& done) override {
        AsyncResult<DependencyStatus> op;
        done->Post([op]() mutable { op.Succeed(DependencyStatus::Available); });
        return op;
    }
    AsyncResult<AccountUser> SignIn(const Completions& done, std::string, std::string) override {
        return Refused<AsyncResult<AccountUser>>(done);
    }
    AsyncResult<AccountUser> Register(const Completions& done, std::string, std::string) override {
        return Refused<AsyncResult<AccountUser>>(done);
    }
    AsyncOperation UpdateDisplayName(const Completions& done, std::string) override {
        return Refused<AsyncOperation>(done);
    }
    AsyncOperation SendPasswordReset(const Completions& done, std::string) override {
        return Refused<AsyncOperation>(done);
    }
    AsyncResult<AccountUser> SignInWithGoogle(const Completions& done, std::string) override {
        return Refused<AsyncResult<AccountUser>>(done);
    }
    AsyncOperation Refresh(const Completions& done) override {
        return Refused<AsyncOperation>(done);
    }
    void SignOut() override {}
    std::optional<AccountUser> CurrentUser() const override { return user; }
    AccountUser user{"recorded-user", "player@example.com", "Player"};

  private:
    template <class Op>
    static Op Refused(const Completions& done) {
        Op op;
        done->Post([op]() mutable { op.Fail(0, "not offered by this fake"); });
        return op;
    }
};

struct RecordingServices {
    std::shared_ptr<RecordingRecord> record = std::make_shared<RecordingRecord>();
    std::shared_ptr<SignedInAccounts> accounts = std::make_shared<SignedInAccounts>();

    /// Signs the recorded user in on the engine's account object, as a sign-in would (the
    /// record is written for a signed-in player only). Nothing when there is no account object.
    void SignInTo(Engine& engine) const {
        AuthManager* a = AuthManager::Instance(engine);
        if (!a) return;
        a->auth = accounts;
        a->DBreference = record;
        a->User = accounts->user;
    }

    /// Puts the recorders in the engine's account and record slots.
    void InstallInto(Engine& engine) const {
        Services(engine).accounts = accounts;
        Services(engine).record = record;
    }
};

}  // namespace kelp::testing
