#pragma once
// Google sign-in through the player's browser. The browser is sent (through the UrlOpener) to
// the authorize endpoint of the configured issuer's discovery document with the code flow,
// PKCE (S256), a state and a nonce; the answer comes back to a listener on 127.0.0.1 that
// takes one request. The code is exchanged at the token endpoint, and the ID token (whose
// nonce must match) is all the sign-in ends with. A denial ends cancelled; a wrong state, a
// token error, a browser that cannot be opened or no answer within the time limit end
// faulted.
#include <memory>
#include <string>

#include "platform/google_sign_in.h"
#include "platform/url_opener.h"

namespace kelp {

struct GoogleSignInOptions {
    /// The issuer (discovery at issuer + "/.well-known/openid-configuration"): https, or
    /// http to this machine.
    std::string issuer = "https://accounts.google.com";
    /// How long the browser's answer is waited for.
    int timeoutSeconds = 120;
};

class GoogleSignInClient final : public GoogleSignIn {
  public:
    GoogleSignInClient(GoogleSignInOptions options, std::shared_ptr<UrlOpener> browser);
    ~GoogleSignInClient() override;
    std::string_view kind() const override { return "browser"; }
    void Configure(GoogleSignInConfiguration configuration) override;
    AsyncResult<GoogleUser> SignIn(const Completions& done) override;

  private:
    struct State;
    std::shared_ptr<State> s_;
};

}  // namespace kelp
