/*
 * Hands a scene's account widgets to the long-lived UIManager and AuthManager when the scene
 * starts. Start first moves the entry buttons, then passes the panels to one manager and the form
 * fields and texts to the other. Last it brings the new widgets into line with state the
 * AuthManager already holds and masks the password fields.
 */
#include "game/accounts/account_panels.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/accounts/auth_manager.h"
#include "game/accounts/ui_manager.h"

namespace kelp {

void AccountPanels::Start() {
    // Both the tagged view and entry must exist; a scene lacking either leaves the buttons where
    // they are.
    if (GameObject* view = engine().FindWithTag("StartMenu"); view && entry)
        entry->SetParent(view, false);
    // The two managers are looked up separately, so a missing UIManager does not stop the
    // hand-over to the AuthManager.
    if (UIManager* ui = UIManager::Instance(engine())) {
        ui->loginUI = loginUI;
        ui->registerUI = registerUI;
        ui->forgotPassUI = forgotPassUI;
    }
    AuthManager* a = AuthManager::Instance(engine());
    if (!a) return;
    // These assignments are unconditional: a reference left empty in this scene also replaces the
    // old one, so the manager keeps no widget from the previous scene here.
    a->ConfirmationUI = ConfirmationUI;
    a->t = t;
    a->emailLoginField = emailLoginField;
    a->passwordLoginField = passwordLoginField;
    a->warningLoginText = warningLoginText;
    a->confirmLoginText = confirmLoginText;
    a->usernameRegisterField = usernameRegisterField;
    a->emailRegisterField = emailRegisterField;
    a->passwordRegisterField = passwordRegisterField;
    a->passwordRegisterVerifyField = passwordRegisterVerifyField;
    a->warningRegisterText = warningRegisterText;
    a->forgetPassEmail = forgetPassEmail;
    a->resendTimerText = resendTimerText;
    a->submitBtn = submitBtn;
    // A cooldown still running from before the scene change goes on locking the new form.
    if (a->resendTimerOnCooldown) {
        // The flag lives in the AuthManager, while this button and field are new with the scene
        // and know nothing of the cooldown, so the lock must be applied again.
        if (submitBtn) submitBtn->interactable = false;
        SetFieldInteractable(forgetPassEmail, false);
    }
    SetFieldMasked(passwordLoginField);
    SetFieldMasked(passwordRegisterField);
    SetFieldMasked(passwordRegisterVerifyField);
}

void AccountPanels::Register(Registry& r) {
    r.Register<AccountPanels>("AccountPanels")
        .field("loginUI", &AccountPanels::loginUI)
        .field("registerUI", &AccountPanels::registerUI)
        .field("forgotPassUI", &AccountPanels::forgotPassUI)
        .field("ConfirmationUI", &AccountPanels::ConfirmationUI)
        .field("t", &AccountPanels::t)
        .field("emailLoginField", &AccountPanels::emailLoginField)
        .field("passwordLoginField", &AccountPanels::passwordLoginField)
        .field("warningLoginText", &AccountPanels::warningLoginText)
        .field("confirmLoginText", &AccountPanels::confirmLoginText)
        .field("usernameRegisterField", &AccountPanels::usernameRegisterField)
        .field("emailRegisterField", &AccountPanels::emailRegisterField)
        .field("passwordRegisterField", &AccountPanels::passwordRegisterField)
        .field("passwordRegisterVerifyField", &AccountPanels::passwordRegisterVerifyField)
        .field("warningRegisterText", &AccountPanels::warningRegisterText)
        .field("forgetPassEmail", &AccountPanels::forgetPassEmail)
        .field("resendTimerText", &AccountPanels::resendTimerText)
        .field("submitBtn", &AccountPanels::submitBtn)
        .field("entry", &AccountPanels::entry);
}

}  // namespace kelp
