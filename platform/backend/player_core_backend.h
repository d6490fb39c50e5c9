#pragma once
// The player services of the service core in this process, for a game with no server
// configured: players and their cloud saves in accounts.sqlite in the game's data directory,
// beside the accounts.
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/player_backend.h"

namespace kelp {

struct PlayerCoreBackendOptions {
    std::string dataDir;
    /// Environments offered (default "production").
    std::vector<std::string> environments{"production"};
    /// Requests a minute per player; 0: the service's default.
    int requestsPerMinute = 0;
};

class PlayerCoreBackend final : public PlayerBackend {
  public:
    /// Opens the storage; what fails is logged and answered to every call.
    explicit PlayerCoreBackend(PlayerCoreBackendOptions options);
    ~PlayerCoreBackend() override;
    PlayerCoreBackend(const PlayerCoreBackend&) = delete;
    PlayerCoreBackend& operator=(const PlayerCoreBackend&) = delete;

    const char* kind() const override { return "embedded"; }
    Outcome<std::vector<std::string>> Environments() override;
    Outcome<PlayerTokens> SignInAnonymously(const std::string& secret,
                                            const std::string& environment) override;
    Outcome<PlayerTokens> Refresh(const std::string& refreshToken) override;
    Outcome<Done> SignOut(const std::string& accessToken) override;
    Outcome<std::string> GetName(const std::string& accessToken) override;
    Outcome<std::string> SetName(const std::string& accessToken, const std::string& name) override;
    Outcome<Done> Save(const std::string& accessToken,
                       const std::map<std::string, nlohmann::json>& items) override;
    Outcome<std::map<std::string, nlohmann::json>> Load(const std::string& accessToken,
                                                        const std::set<std::string>& keys) override;
    Outcome<Done> Delete(const std::string& accessToken, const std::string& key) override;
    Outcome<std::vector<std::string>> Keys(const std::string& accessToken) override;

  private:
    struct Parts;
    std::unique_ptr<Parts> p_;
};

}  // namespace kelp
