/*
 * Passes one registry to the account components' own Register functions, one after another.
 * RegisterCloudSaveTypes adds a further group, so a new component has to be listed here or there
 * to be registered.
 */
#include "game/accounts/accounts_types.h"

#include "game/accounts/account_panels.h"
#include "game/accounts/anonymous_sign_in.h"
#include "game/accounts/auth_manager.h"
#include "game/accounts/google_sign_in_manager.h"
#include "game/accounts/score_element.h"
#include "game/accounts/sign_out_firebase.h"
#include "game/accounts/ui_manager.h"

namespace kelp {

void RegisterAccountTypes(Registry& r) {
    AuthManager::Register(r);
    UIManager::Register(r);
    SignOutFirebase::Register(r);
    GoogleSignInManager::Register(r);
    ScoreElement::Register(r);
    AccountPanels::Register(r);
    RegisterCloudSaveTypes(r);
}

}  // namespace kelp
