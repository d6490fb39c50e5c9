#include "game/ads/service_manager.h"

#include "engine/core/engine.h"

namespace kelp {

ServiceManager* ServiceManager::Instance(Engine& engine) {
    return engine.Instance<ServiceManager>();
}

}  // namespace kelp
