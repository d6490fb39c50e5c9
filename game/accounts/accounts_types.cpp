#include "game/accounts/accounts_types.h"

#include "game/accounts/auth_manager.h"
#include "game/accounts/ui_manager.h"

namespace kelp {

void RegisterAccountTypes(Registry& r) {
    AuthManager::Register(r);
    UIManager::Register(r);
}

}  // namespace kelp
