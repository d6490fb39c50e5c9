/*
 * Answers player requests by calling a PlayerCore in the same process, with its storage in an
 * SQLite file and its log in a text file beside it. The constructor builds the log, the storage
 * and the core in that order, and a failed step leaves its reason in a shared problem text. Each
 * operation goes through Guarded, which returns that reason instead of touching a core that was
 * not built, and turns standard exceptions into a BackendFailure. Teardown runs in reverse,
 * because the core was given references to the storage and the log.
 */
#include "platform/backend/player_core_backend.h"

#include <cstdio>
#include <filesystem>

#include "engine/core/log.h"
#include "server/api_error.h"
#include "server/json_log.h"
#include "server/player_core.h"
#include "server/sqlite_storage.h"
#include "server/tokens.h"

namespace kelp {

using namespace server;
using json = nlohmann::json;

// players is built on references to storage and log, and log writes to logFile, so each must
// outlive what uses it. After a failed start storage or players is still null.
struct PlayerCoreBackend::Parts {
    std::string problem;
    std::FILE* logFile = nullptr;
    std::unique_ptr<JsonLog> log;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<PlayerCore> players;
    PlayerSettings settings;
};

namespace {

// Runs `call` against the core: a refusal is the service's code and message, as over HTTP.
template <class T, class Call>
Outcome<T> Guarded(const std::string& problem, Call call) {
    // Checked before the call runs, because most calls dereference players, which is null after a
    // failed start.
    if (!problem.empty()) return BackendFailure{int(ErrorCode::StorageUnavailable), problem};
    try {
        return call();
    } catch (const ApiError& e) {
        // Handlers are tried in order, so the two specific types stand before std::exception,
        // which would answer Internal for anything derived from it.
        return BackendFailure{int(e.code), e.what()};
    } catch (const StorageUnavailable& e) {
        return BackendFailure{int(ErrorCode::StorageUnavailable), e.what()};
    } catch (const std::exception& e) {
        return BackendFailure{int(ErrorCode::Internal), e.what()};
    }
}

// All three fields are strings, so a swapped order would still compile: player id, access token,
// refresh token.
PlayerTokens TokensOf(const PlayerGrant& g) {
    return {g.playerId, g.accessToken, g.refreshToken};
}

}  // namespace

PlayerCoreBackend::PlayerCoreBackend(PlayerCoreBackendOptions options)
    : p_(std::make_unique<Parts>()) {
    Parts& p = *p_;
    namespace fs = std::filesystem;
    const fs::path dir = options.dataDir;
    p.logFile = std::fopen((dir / "accounts.log").string().c_str(), "a");
    // When the file cannot be opened the lines go to stderr, so the core has a log to write to
    // either way.
    p.log = std::make_unique<JsonLog>(p.logFile ? p.logFile : stderr, JsonLog::Level::Info);
    p.settings.environments = options.environments;
    // Zero or less keeps the default that PlayerSettings already holds.
    if (options.requestsPerMinute > 0) p.settings.requestsPerMinute = options.requestsPerMinute;
    if (!StartSodium()) {
        p.problem = "libsodium could not start";
        log::Error("Players: {}", p.problem);
        return;
    }
    try {
        p.storage = OpenSqliteStorage({(dir / "accounts.sqlite").string(), 2, 5000, true});
    } catch (const std::exception& e) {
        p.problem = e.what();
        log::Error("Players: cannot open the players in {}: {}", options.dataDir, p.problem);
        return;
    }
    p.players = std::make_unique<PlayerCore>(*p.storage, *p.log, CoreSettings{}, p.settings);
}

PlayerCoreBackend::~PlayerCoreBackend() {
    // The core goes first, while the storage and log it refers to still exist.
    p_->players.reset();
    p_->storage.reset();
    p_->log.reset();
    // Closed only after the log that writes to it is gone. If stderr stood in, logFile is null and
    // stderr stays open.
    if (p_->logFile) std::fclose(p_->logFile);
}

Outcome<std::vector<std::string>> PlayerCoreBackend::Environments() {
    return Guarded<std::vector<std::string>>(p_->problem,
                                             [&] { return p_->settings.environments; });
}

Outcome<PlayerTokens> PlayerCoreBackend::SignInAnonymously(const std::string& secret,
                                                           const std::string& environment) {
    return Guarded<PlayerTokens>(
        p_->problem, [&] { return TokensOf(p_->players->SignInAnonymously(secret, environment)); });
}

Outcome<PlayerTokens> PlayerCoreBackend::Refresh(const std::string& refreshToken) {
    return Guarded<PlayerTokens>(p_->problem,
                                 [&] { return TokensOf(p_->players->Refresh(refreshToken)); });
}

Outcome<Done> PlayerCoreBackend::SignOut(const std::string& accessToken) {
    return Guarded<Done>(p_->problem, [&] {
        p_->players->SignOut(accessToken);
        return Done{};
    });
}

Outcome<std::string> PlayerCoreBackend::GetName(const std::string& accessToken) {
    // An answer without a name gives an empty string as a success, not a failure.
    return Guarded<std::string>(
        p_->problem, [&] { return p_->players->Name(accessToken).value("name", std::string()); });
}

Outcome<std::string> PlayerCoreBackend::SetName(const std::string& accessToken,
                                                const std::string& name) {
    return Guarded<std::string>(p_->problem, [&] {
        return p_->players->SetName(accessToken, name).value("name", std::string());
    });
}

Outcome<Done> PlayerCoreBackend::Save(const std::string& accessToken,
                                      const std::map<std::string, json>& items) {
    return Guarded<Done>(p_->problem, [&] {
        json body = json::object();
        for (const auto& [k, v] : items) body[k] = v;
        p_->players->Save(accessToken, body);
        return Done{};
    });
}

Outcome<std::map<std::string, json>> PlayerCoreBackend::Load(const std::string& accessToken,
                                                             const std::set<std::string>& keys) {
    return Guarded<std::map<std::string, json>>(p_->problem, [&] {
        const json got =
            p_->players->Load(accessToken, std::vector<std::string>(keys.begin(), keys.end()));
        std::map<std::string, json> out;
        // got is a named value because items() only refers to it, and a temporary would be gone
        // before the loop ran.
        for (const auto& [k, v] : got["items"].items()) out[k] = v;
        return out;
    });
}

Outcome<Done> PlayerCoreBackend::Delete(const std::string& accessToken, const std::string& key) {
    return Guarded<Done>(p_->problem, [&] {
        p_->players->Delete(accessToken, key);
        return Done{};
    });
}

Outcome<std::vector<std::string>> PlayerCoreBackend::Keys(const std::string& accessToken) {
    return Guarded<std::vector<std::string>>(p_->problem, [&] {
        // If "keys" is not an array of strings, get throws and Guarded answers with Internal.
        return p_->players->Keys(accessToken)["keys"].get<std::vector<std::string>>();
    });
}

}  // namespace kelp
