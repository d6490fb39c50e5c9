#pragma once
// The account panels of a scene (sign in, register, password reset and its confirmation, the
// Google status line). The account object outlives the scene that made it, so each time a
// scene with panels starts, this hands them to the account object that is kept: a copy of the
// account object brought by the scene removes itself, and would otherwise take the scene's
// panels with it. The signed-in view and the player-name label are the menu's own and are
// re-pointed by the menu (MainMenuHomeScene).
#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/accounts/form_field.h"

namespace kelp {

class AccountPanels : public Component {
  public:
    Ref<GameObject> loginUI;
    Ref<GameObject> registerUI;
    Ref<GameObject> forgotPassUI;
    Ref<GameObject> ConfirmationUI;
    Ref<UIText> t;
    Ref<FormField> emailLoginField;
    Ref<FormField> passwordLoginField;
    Ref<UIText> warningLoginText;
    Ref<UIText> confirmLoginText;
    Ref<FormField> usernameRegisterField;
    Ref<FormField> emailRegisterField;
    Ref<FormField> passwordRegisterField;
    Ref<FormField> passwordRegisterVerifyField;
    Ref<UIText> warningRegisterText;
    Ref<FormField> forgetPassEmail;
    Ref<UIText> resendTimerText;
    Ref<UIButton> submitBtn;
    /// The account buttons of the signed-in view: moved into the menu's object tagged
    /// "StartMenu" (the signed-in view) when the scene starts, so that they belong to its
    /// panel and are reached as its other buttons are.
    Ref<GameObject> entry;

    void Start() override;

    static void Register(Registry& r);
};

}  // namespace kelp
