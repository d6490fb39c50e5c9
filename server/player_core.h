#pragma once
// Anonymous players and their cloud saves. A player is known by the installation secret its
// game holds (kept only as its SHA-256, as the subject of an "anonymous" identity), so one
// installation is one player. A player's session opens the player API of one environment and
// nothing else; an account's session cannot open it. Saves are per player and environment.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core_settings.h"
#include "server/storage.h"

namespace kelp::server {

class JsonLog;

struct PlayerSettings {
    /// Environments a player may sign in to.
    std::vector<std::string> environments{"production"};
    /// Bytes of a value's JSON text.
    std::size_t maxValueBytes = 64 * 1024;
    /// Items in one save.
    int maxItemsPerSave = 20;
    /// Keys a player may hold in one environment.
    int maxKeys = 2000;
    /// Requests of the player API (after sign-in) a minute, per player.
    int requestsPerMinute = 120;
    /// Off (benches): no per-player request limit.
    bool limits = true;
};

/// Cloud-save keys: 1 to 255 of A-Z a-z 0-9 _ -.
bool IsCloudKey(std::string_view key);

/// "Name#dddd": the name with the four digits that belong to the player.
std::string TaggedName(std::string_view name, std::string_view playerId);

struct PlayerGrant {
    std::string playerId;
    std::string environment;
    std::string accessToken;
    std::string refreshToken;
    int64_t accessExpiresIn = 0;
    int64_t refreshExpiresIn = 0;
};

class PlayerCore {
  public:
    PlayerCore(Storage& storage, JsonLog& log, CoreSettings core, PlayerSettings settings,
               NowFn now = SystemNow);

    const std::vector<std::string>& environments() const { return settings_.environments; }

    /// Signs in the installation's player (creating it at its first sign-in) to `environment`
    /// (default "production"; one the server does not list is refused).
    PlayerGrant SignInAnonymously(const std::optional<std::string>& secret,
                                  const std::optional<std::string>& environment);
    PlayerGrant Refresh(const std::optional<std::string>& refreshToken);
    void SignOut(std::string_view accessToken);

    /// {"playerId","name"}, the name tagged ("" when none was set).
    nlohmann::json Name(std::string_view accessToken);
    /// 1 to 50 characters, none a control character.
    nlohmann::json SetName(std::string_view accessToken, const std::optional<std::string>& name);

    /// Overwrites every item of `items` (an object of key: JSON value) in one transaction; any
    /// bad key or value refuses the whole save.
    void Save(std::string_view accessToken, const nlohmann::json& items);
    /// {"items":{key: value}} for the keys that exist.
    nlohmann::json Load(std::string_view accessToken, const std::vector<std::string>& keys);
    /// Unconditional: a key that does not exist is no error.
    void Delete(std::string_view accessToken, std::string_view key);
    /// {"keys":[...]}, sorted.
    nlohmann::json Keys(std::string_view accessToken);

  private:
    /// The player a token speaks for, with the request counted against its limit.
    SessionOwner Player(StorageTx& tx, std::string_view accessToken, int64_t now);
    PlayerGrant Grant(StorageTx& tx, int64_t userId, const std::string& playerId,
                      const std::string& environment, int64_t now,
                      std::optional<int64_t> sessionId);

    Storage& storage_;
    JsonLog& log_;
    CoreSettings core_;
    PlayerSettings settings_;
    NowFn now_;
};

}  // namespace kelp::server
