/*
 * Finds the account object when the component starts and adds its sign-out operation to the
 * button's click handlers; a separate operation signs out directly.
 */
#include "game/accounts/sign_out_firebase.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/accounts/auth_manager.h"
#include "game/accounts/ui_manager.h"
#include "game/flow/game_context.h"

namespace kelp {

void SignOutFirebase::Start() {
    GameObject* account = engine().FindWithTag("Firebase");
    authManager = account ? account->GetComponent<AuthManager>() : nullptr;
    // The handler names its operation by text, so the name must stay the same on both sides.
    if (authManager && _signOutButton)
        _signOutButton->onClick.push_back({&authManager->gameObject(), "SignOutButton", {}});
}

void SignOutFirebase::SignOut() {
    Services(engine()).accounts->SignOut();
    if (UIManager* screens = UIManager::Instance(engine())) screens->LoginScreen();
}

void SignOutFirebase::Register(Registry& r) {
    r.Register<SignOutFirebase>("SignOutFirebase")
        .field("_signOutButton", &SignOutFirebase::_signOutButton)
        .op("SignOut", &SignOutFirebase::SignOut);
}

}  // namespace kelp
