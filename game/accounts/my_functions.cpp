/*
 * Adapts the cloud save's map-based calls to a single key: a save wraps its value in a one-entry
 * map, and a load requests one key and picks its text out of the returned map.
 */
#include "game/accounts/my_functions.h"

#include "engine/core/engine.h"
#include "game/accounts/async_chain.h"
#include "game/accounts/save_client.h"
#include "game/flow/game_context.h"

namespace kelp {

AsyncOperation MyFunctions::SaveCloudData(Engine& engine, std::string key, nlohmann::json value) {
    std::map<std::string, nlohmann::json> items;
    items[std::move(key)] = std::move(value);
    return Services(engine).cloudSave->Save(engine.completions(), std::move(items));
}

AsyncResult<std::string> MyFunctions::LoadCloudData(Engine& engine, std::string key) {
    AsyncResult<std::string> result;
    AsyncResult<CloudValues> loaded = Services(engine).cloudSave->Load(engine.completions(), {key});
    // The caller receives `result` unfinished. This callback completes it on one of three paths:
    // the load's own failure passed on, a missing key, or the text found.
    WhenDone(engine.completions(), loaded, [loaded, result, key]() mutable {
        if (loaded.faulted()) {
            result.Fail(loaded.code(), loaded.error());
            return;
        }
        auto it = loaded.result().find(key);
        if (it == loaded.result().end()) {
            result.Fail(kSaveKeyNotFound, "key not found: " + key);
            return;
        }
        result.Succeed(it->second);
    });
    return result;
}

}  // namespace kelp
