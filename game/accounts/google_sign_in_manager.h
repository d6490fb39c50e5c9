#pragma once
// A panel of its own for a Google sign-in that only shows who signed in: it loads no record
// and changes no screen.
#include <memory>
#include <optional>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/widgets.h"
#include "platform/account_service.h"
#include "platform/google_sign_in.h"

namespace kelp {

class GoogleSignInManager : public Component {
  public:
    Ref<UIText> t;
    Ref<UIText> UsernameTxt;
    Ref<UIText> UserEmailTxt;
    GoogleSignInConfiguration configuration;
    std::shared_ptr<AccountService> auth;
    std::optional<AccountUser> user;
    DependencyStatus dependencyStatus = DependencyStatus::UnavailableOther;

    void Awake() override;
    void Start() override;
    void GoogleSignInClick();
    void SignOut();

    static void Register(Registry& r);

  private:
    Routine Flow(AsyncResult<GoogleUser> signIn);
};

}  // namespace kelp
