/*
 * Declares the backend that reaches the player services at a server URL. The URL is checked once,
 * at construction, and the object then keeps only the base address and the result of that check,
 * so the session tokens have to be passed in by the caller.
 */
#pragma once
// kelp-server's player services over HTTP (libcurl), with the transport rules of
// http_backend.h: a request that gets no answer fails with kNetworkError.
#include <string>

#include "platform/backend/player_backend.h"

namespace kelp {

class PlayerHttpBackend final : public PlayerBackend {
  public:
    explicit PlayerHttpBackend(std::string serverUrl);
    const char* kind() const override { return "http"; }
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
    // Must stay declared before problem_: members are initialized in this order, and the check
    // reads base_.
    std::string base_;
    // Empty when the URL was accepted; otherwise the text that each operation returns in place of
    // a request.
    std::string problem_;
};

}  // namespace kelp
