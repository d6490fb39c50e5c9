#pragma once
// Sign-in with a Google account: the browser is sent to the configured issuer's authorize
// page (code flow with PKCE, state and nonce); its answer comes back to a one-shot listener on
// 127.0.0.1 and the code is exchanged for an ID token, which is all the game keeps.
#include <string>

#include "engine/core/async_operation.h"
#include "platform/account_service.h"
#include "platform/hosted_service.h"

namespace kelp {

struct GoogleSignInConfiguration {
    std::string webClientId;
    bool requestIdToken = true;
    bool requestEmail = true;
    bool useGameSignIn = false;
};

struct GoogleUser {
    std::string idToken;
    std::string email;
    std::string displayName;
};

class GoogleSignIn : public HostedService {
  public:
    virtual void Configure(GoogleSignInConfiguration configuration) = 0;
    /// Ends cancelled when the player denies, faulted on a bad answer, a token error or after
    /// two minutes without one.
    virtual AsyncResult<GoogleUser> SignIn(const Completions& done) = 0;
};

}  // namespace kelp
