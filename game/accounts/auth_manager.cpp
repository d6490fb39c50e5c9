#include "game/accounts/auth_manager.h"

#include "engine/core/engine.h"

namespace kelp {

void AuthManager::Awake() {
    Instance = this;
    engine().MarkPersistent(&gameObject());
}

void AuthManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

}  // namespace kelp
