/*
 * Signs a player in without credentials through the shared playerAuth service and logs the
 * resulting player id. Both sign-in routines suspend on an operation, check it for a fault and
 * only then go on. They differ in who starts the services: AuthenticationManager does it itself,
 * while AuthService expects them to be running, for instance through InitializeCairnServices.
 */
#include "game/accounts/anonymous_sign_in.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/accounts/busy_spinner.h"
#include "game/accounts/cairn_authentication.h"
#include "game/accounts/player_failures.h"
#include "game/flow/game_context.h"

namespace kelp {

void InitializeCairnServices::Start() {
    (void)Services(engine()).playerAuth->Initialize(engine().completions(), environment);
}

void InitializeCairnServices::Register(Registry& r) {
    r.Register<InitializeCairnServices>("InitializeCairnServices")
        .field("environment", &InitializeCairnServices::environment);
}

void AuthenticationManager::AnonymousLoginClicked() {
    StartRoutine(LoginAnonymously(engine()));
}

void AuthenticationManager::GooglePlayLoginClicked() {
    log::Info("I have not implemented this :)");
}

Routine AuthenticationManager::LoginAnonymously(Engine& engine) {
    PlayerAuth& auth = *Services(engine).playerAuth;
    AsyncOperation init = auth.Initialize(engine.completions());
    // The sign-in is requested only after this wait, because it needs started services. A fault
    // ends the routine before any sign-in is sent.
    co_await WaitFor(init);
    if (init.faulted()) {
        log::Error("AuthenticationManager: the player services did not start: {}", init.error());
        co_return;
    }
    AsyncOperation signIn = auth.SignInAnonymously(engine.completions());
    co_await WaitFor(signIn);
    if (signIn.faulted()) {
        log::Error("AuthenticationManager: sign-in failed: {}", signIn.error());
        co_return;
    }
    log::Info("PlayerID: {}", auth.PlayerId());
}

void AuthenticationManager::Register(Registry& r) {
    r.Register<AuthenticationManager>("AuthenticationManager")
        .op("AnonymousLoginClicked", &AuthenticationManager::AnonymousLoginClicked)
        .op("GooglePlayLoginClicked", &AuthenticationManager::GooglePlayLoginClicked);
}

// There is no Initialize call here, so the services must have been started before this routine
// runs. PlayerId is read only after the fault check has passed.
Routine AuthService::LoginAnonymously(Engine& engine) {
    PlayerAuth& auth = *Services(engine).playerAuth;
    AsyncOperation signIn = auth.SignInAnonymously(engine.completions());
    co_await WaitFor(signIn);
    if (signIn.faulted()) {
        LogPlayerFailure(signIn);
        co_return;
    }
    log::Info("Sign in anonymously succeeded!");
    log::Info("PlayerID: {}", auth.PlayerId());
}

void RegisterCloudSaveTypes(Registry& r) {
    InitializeCairnServices::Register(r);
    CairnAuthentication::Register(r);
    AuthenticationManager::Register(r);
    BusySpinner::Register(r);
}

}  // namespace kelp
