#include "app/game_environment.h"

#include <filesystem>

#include "engine/core/engine.h"
#include "engine/store/sqlite_store.h"
#include "game/flow/game_context.h"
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
