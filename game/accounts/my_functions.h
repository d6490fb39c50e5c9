#pragma once
// Two direct cloud-save calls with no guard: any failure reaches the caller.
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/async_operation.h"

namespace kelp {

class Engine;

struct MyFunctions {
    /// Saves {key: value}, overwriting.
    static AsyncOperation SaveCloudData(Engine& engine, std::string key, nlohmann::json value);
    /// The text stored under `key`; fails with kSaveKeyNotFound when there is none.
    static AsyncResult<std::string> LoadCloudData(Engine& engine, std::string key);
};

}  // namespace kelp
