#pragma once
// Wires a sign-out button to the account object's sign-out.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/button.h"

namespace kelp {

class AuthManager;

class SignOutFirebase : public Component {
  public:
    AuthManager* authManager = nullptr;
    Ref<UIButton> _signOutButton;

    void Start() override;
    /// Signs out of the account service and shows the login screen.
    void SignOut();

    static void Register(Registry& r);
};

}  // namespace kelp
