#pragma once
// kelp-server over HTTP (libcurl): 5 s to connect, 15 s for a whole request, https for any
// host beyond this machine, certificates checked, no redirects followed. A request that gets
// no answer fails with kNetworkError; an answer's error carries the server's code.
#include <memory>
#include <string>

#include "platform/backend/account_backend.h"

namespace kelp {

/// Why `url` cannot be a server address ("" when it can): http or https, a host, an optional
/// port, no path beyond "/"; plain http only to 127.0.0.1, ::1 or localhost.
std::string CheckServerUrl(const std::string& url);

/// One request's answer (a status of 0: none came).
struct HttpAnswer {
    long status = 0;
    std::string body;
    std::string error;  // transport failure, for the log
};

/// A plain request for the account clients (also the Google token exchange): JSON or form
/// body, bearer token and extra header lines optional.
HttpAnswer HttpRequest(const std::string& method, const std::string& url,
                       const std::string& contentType, const std::string& body,
                       const std::string& bearer = {},
                       const std::vector<std::string>& headers = {});

class HttpBackend final : public AccountBackend {
  public:
    explicit HttpBackend(std::string serverUrl);
    const char* kind() const override { return "http"; }
    DependencyStatus Check() override;

    Outcome<SessionTokens> Register(const std::string& email, const std::string& password) override;
    Outcome<SessionTokens> SignIn(const std::string& email, const std::string& password) override;
    Outcome<SessionTokens> SignInWithGoogle(const std::string& idToken) override;
    Outcome<SessionTokens> Refresh(const std::string& refreshToken) override;
    Outcome<Done> SignOut(const std::string& accessToken) override;
    Outcome<AccountUser> SetDisplayName(const std::string& accessToken,
                                        const std::string& name) override;
    Outcome<Done> RequestPasswordReset(const std::string& email) override;
    Outcome<RecordSnapshot> GetRecord(const std::string& accessToken,
                                      const std::string& uid) override;
    Outcome<RecordSaveOutcome> PutRecord(const std::string& accessToken, const std::string& uid,
                                         const RecordSave& save) override;

  private:
    std::string base_;
    std::string problem_;
};

}  // namespace kelp
