/*
 * Carries a click through two asynchronous steps: the Google sign-in yields an ID token, and the
 * account service exchanges that token for a user whose name and e-mail fill the labels. Awake
 * prepares the configuration, Start fetches the account service and clears the labels, and Flow
 * shows in `t` which step failed or was cancelled.
 */
#include "game/accounts/google_sign_in_manager.h"

#include "engine/core/engine.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"

namespace kelp {
namespace {

void SetText(const Ref<UIText>& text, const std::string& value) {
    if (text) text->text = value;
}

}  // namespace

void GoogleSignInManager::Awake() {
    configuration.webClientId = GlobalValue::Of(engine()).GoogleWebAPI;
    configuration.requestIdToken = true;
}

void GoogleSignInManager::Start() {
    auth = Services(engine()).accounts;
    SetText(t, "");
    SetText(UsernameTxt, "");
    SetText(UserEmailTxt, "");
}

void GoogleSignInManager::GoogleSignInClick() {
    GoogleSignIn& google = *Services(engine()).google;
    configuration.useGameSignIn = false;
    configuration.requestEmail = true;
    configuration.requestIdToken = true;
    // Configured before SignIn, so that the request uses these settings; Flow needs the ID token
    // asked for here.
    google.Configure(configuration);
    StartRoutine(Flow(google.SignIn(engine().completions())));
}

Routine GoogleSignInManager::Flow(AsyncResult<GoogleUser> signIn) {
    co_await WaitFor{signIn};
    if (signIn.faulted()) {
        SetText(t, "Faulted");
        co_return;
    }
    if (signIn.cancelled()) {
        SetText(t, "Login Cancelled");
        co_return;
    }
    if (!auth) co_return;
    // The token is read only now, after the checks above have ruled out a failed or cancelled
    // sign-in.
    auto credential = auth->SignInWithGoogle(engine().completions(), signIn.result().idToken);
    co_await WaitFor{credential};
    if (credential.cancelled()) {
        SetText(t, "SignInWithCredentialAsync was Cancelled.");
        co_return;
    }
    if (!credential.succeeded()) {
        SetText(t, "SignInWithCredentialAsync encountered an error: " + credential.error());
        co_return;
    }
    user = auth->CurrentUser();
    // Falls back on the sign-in's own result when the service names no current user, so `user`
    // holds a value when the labels read it.
    if (!user) user = credential.result();
    SetText(UsernameTxt, user->displayName);
    SetText(UserEmailTxt, user->email);
}

void GoogleSignInManager::SignOut() {
    if (auth) auth->SignOut();
}

void GoogleSignInManager::Register(Registry& r) {
    r.Register<GoogleSignInManager>("GoogleSignInManager")
        .field("t", &GoogleSignInManager::t)
        .field("UsernameTxt", &GoogleSignInManager::UsernameTxt)
        .field("UserEmailTxt", &GoogleSignInManager::UserEmailTxt)
        .op("GoogleSignInClick", &GoogleSignInManager::GoogleSignInClick)
        .op("SignOut", &GoogleSignInManager::SignOut);
}

}  // namespace kelp
