#include "app/game_environment.h"

#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"
#include "game/flow/game_context.h"
#include "platform/backend/backend_services.h"
#include "platform/backend/core_backend.h"
#include "platform/backend/google_sign_in_client.h"
#include "platform/backend/http_backend.h"
#include "platform/backend/player_core_backend.h"
#include "platform/backend/player_http_backend.h"
#include "platform/backend/player_services.h"
#include "platform/embedded/xdg_url_opener.h"
#include "platform/purchases/sandbox_store.h"

namespace kelp {

bool GameEnvironment::OpenStore(std::string& error) {
    if (store || storeFile.empty()) return true;
    auto opened = OpenSqliteStore(storeFile);
    if (!opened.store) {
        error = "cannot open the local store: " + opened.error;
        return false;
    }
    store = std::move(opened.store);
    return true;
}

void GameEnvironment::ChooseAccountServices(const std::string& dataDir, const std::string& server) {
    const std::string url = server.empty() ? settings.accountServer : server;
    serverUrl = url;
    if (!services.accounts && !services.record) {
        std::shared_ptr<AccountBackend> backend;
        if (!url.empty()) {
            log::Info("Accounts: kelp-server at {}", url);
            backend = std::make_shared<HttpBackend>(url);
        } else {
            CoreBackendOptions options;
            options.dataDir = dataDir;
            options.googleIssuer = settings.googleIssuer;
            options.googleClientId = settings.googleClientId;
            backend = std::make_shared<CoreBackend>(options);
        }
        BackendServices made = MakeBackendServices(std::move(backend), sameEveryRun);
        services.accounts = std::move(made.accounts);
        services.record = std::move(made.record);
    }
    if (!services.playerAuth && !services.cloudSave) {
        std::shared_ptr<PlayerBackend> players;
        if (!url.empty()) {
            players = std::make_shared<PlayerHttpBackend>(url);
        } else {
            players = std::make_shared<PlayerCoreBackend>(PlayerCoreBackendOptions{dataDir});
        }
        PlayerServices made = MakePlayerServices(std::move(players), dataDir, sameEveryRun);
        services.playerAuth = std::move(made.auth);
        services.cloudSave = std::move(made.cloudSave);
    }
    // Google sign-in needs the game's client id at the issuer; without one the browser is
    // never sent anywhere (the slot's default ends the sign-in faulted at once). The other
    // slots are left to the run (its ads, its store's sandbox purchases) and the defaults.
    if (!services.google && !settings.googleClientId.empty()) {
        if (!services.urlOpener) services.urlOpener = std::make_shared<XdgUrlOpener>();
        GoogleSignInOptions google;
        if (!settings.googleIssuer.empty()) google.issuer = settings.googleIssuer;
        services.google = std::make_shared<GoogleSignInClient>(google, services.urlOpener);
    }
}

void GameEnvironment::InstallInto(Engine& engine) {
    SetLocalStore(engine, std::move(store));
    GameSettings::Of(engine) = settings;
    GameSettings::PathOf(engine) = settingsPath;
    settings.Apply(engine);
    // The sandbox keeps its unacknowledged purchases beside the store they are granted into;
    // a run without a store file keeps them in memory.
    if (!services.purchases)
        services.purchases = std::make_shared<SandboxStore>(
            storeFile.empty()
                ? std::string()
                : (std::filesystem::path(storeFile).parent_path() / "sandbox-purchases.txt")
                      .string());
    Services(engine) = std::move(services);
}

}  // namespace kelp
