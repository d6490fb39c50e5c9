#pragma once
// The player services when the app configured none (no data directory, no server): every
// operation fails through the queue, and the services never leave Uninitialized.
#include "platform/cloud_save.h"
#include "platform/player_auth.h"

namespace kelp {

class UnconfiguredPlayerAuth final : public PlayerAuth {
  public:
    std::string_view kind() const override { return "unconfigured"; }
    AsyncOperation Initialize(const Completions& done, std::string environment) override;
    ServicesState State() const override { return ServicesState::Uninitialized; }
    AsyncOperation SignInAnonymously(const Completions& done) override;
    std::string PlayerId() const override { return ""; }
    bool IsSignedIn() const override { return false; }
    AsyncResult<std::string> UpdatePlayerName(const Completions& done, std::string) override;
    AsyncResult<std::string> GetPlayerName(const Completions& done) override;
    void SignOut() override {}
    // The handler is dropped and never called. Every subscriber gets the same 0, which is harmless
    // as Unsubscribe does nothing.
    int Subscribe(PlayerAuthHandler) override { return 0; }
    void Unsubscribe(int) override {}
};

// Deletes are refused too, although a missing key alone would be no failure.
class UnconfiguredCloudSave final : public CloudSave {
  public:
    std::string_view kind() const override { return "unconfigured"; }
    AsyncOperation Save(const Completions& done, std::map<std::string, nlohmann::json>) override;
    AsyncResult<CloudValues> Load(const Completions& done, std::set<std::string>) override;
    AsyncOperation Delete(const Completions& done, std::string) override;
    AsyncResult<std::vector<std::string>> ListKeys(const Completions& done) override;
};

}  // namespace kelp
