#include "game/accounts/auth_manager.h"

#include "engine/core/engine.h"

namespace kelp {

AuthManager* AuthManager::Instance(Engine& engine) {
    return engine.Instance<AuthManager>();
}

void AuthManager::Awake() {
    engine().SignIn(this);
    engine().MarkPersistent(&gameObject());
}

void AuthManager::OnDestroy() {
    engine().SignOut(this);
}

}  // namespace kelp
