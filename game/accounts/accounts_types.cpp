#include "game/accounts/accounts_types.h"

#include "game/accounts/auth_manager.h"

namespace kelp {

void RegisterAccountTypes(Registry& r) {
    AuthManager::Register(r);
}

}  // namespace kelp
