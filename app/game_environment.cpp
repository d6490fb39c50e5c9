#include "app/game_environment.h"

#include "engine/core/engine.h"
#include "engine/store/sqlite_store.h"
#include "game/flow/game_context.h"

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
    Services(engine) = std::move(services);
}

}  // namespace kelp
