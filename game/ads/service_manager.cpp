#include "game/ads/service_manager.h"

#include "engine/core/engine.h"

namespace kelp {

ServiceManager* ServiceManager::Instance(Engine& engine) {
    return engine.Instance<ServiceManager>();
}

void ServiceManager::Awake() {
    engine().SignIn(this);
    engine().SignIn<IAdBanner>(this);
}

void ServiceManager::OnDestroy() {
    engine().SignOut(this);
    engine().SignOut<IAdBanner>(this);
}

}  // namespace kelp
