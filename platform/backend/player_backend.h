#pragma once
// The player services as blocking calls, made on a worker thread by the PlayerAuth and
// CloudSave of player_services.h. Two backends answer them: the service core in this process
// (player_core_backend.h) and kelp-server over HTTP (player_http_backend.h).
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/account_backend.h"

namespace kelp {

struct PlayerTokens {
    std::string playerId;
    std::string accessToken;
    std::string refreshToken;
};

class PlayerBackend {
  public:
    virtual ~PlayerBackend() = default;
    /// "embedded" or "http".
    virtual const char* kind() const = 0;
    /// The environments the service offers.
    virtual Outcome<std::vector<std::string>> Environments() = 0;
    virtual Outcome<PlayerTokens> SignInAnonymously(const std::string& secret,
                                                    const std::string& environment) = 0;
    virtual Outcome<PlayerTokens> Refresh(const std::string& refreshToken) = 0;
    virtual Outcome<Done> SignOut(const std::string& accessToken) = 0;
    virtual Outcome<std::string> GetName(const std::string& accessToken) = 0;
    virtual Outcome<std::string> SetName(const std::string& accessToken,
                                         const std::string& name) = 0;
    virtual Outcome<Done> Save(const std::string& accessToken,
                               const std::map<std::string, nlohmann::json>& items) = 0;
    /// Key → the stored JSON value, for the keys that exist.
    virtual Outcome<std::map<std::string, nlohmann::json>> Load(
        const std::string& accessToken, const std::set<std::string>& keys) = 0;
    virtual Outcome<Done> Delete(const std::string& accessToken, const std::string& key) = 0;
    virtual Outcome<std::vector<std::string>> Keys(const std::string& accessToken) = 0;
};

}  // namespace kelp
