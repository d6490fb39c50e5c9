#pragma once
// The account service and the progress record as blocking calls, made on a worker thread by
// BackendAccountService and BackendProgressRecord (backend_services.h). Two backends answer
// them: the service core in this process (core_backend.h) and kelp-server over HTTP
// (http_backend.h). A failure carries the service's code and a text for the log.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/account_service.h"
#include "platform/progress_record.h"

namespace kelp {

struct BackendFailure {
    int code = 0;
    std::string text;
};

template <class T>
using Outcome = std::variant<T, BackendFailure>;

struct SessionTokens {
    AccountUser user;
    std::string accessToken;
    std::string refreshToken;
};

struct Done {};

/// The code kelp-server answers a request without a live session with.
inline constexpr int kNotSignedInCode = 120;

class AccountBackend {
  public:
    virtual ~AccountBackend() = default;
    /// "embedded" or "http".
    virtual const char* kind() const = 0;
    /// Judged locally: configuration and files, never the network.
    virtual DependencyStatus Check() = 0;
    virtual Outcome<SessionTokens> Register(const std::string& email,
                                            const std::string& password) = 0;
    virtual Outcome<SessionTokens> SignIn(const std::string& email,
                                          const std::string& password) = 0;
    virtual Outcome<SessionTokens> SignInWithGoogle(const std::string& idToken) = 0;
    virtual Outcome<SessionTokens> Refresh(const std::string& refreshToken) = 0;
    virtual Outcome<Done> SignOut(const std::string& accessToken) = 0;
    virtual Outcome<AccountUser> SetDisplayName(const std::string& accessToken,
                                                const std::string& name) = 0;
    virtual Outcome<Done> RequestPasswordReset(const std::string& email) = 0;
    virtual Outcome<RecordSnapshot> GetRecord(const std::string& accessToken,
                                              const std::string& uid) = 0;
    virtual Outcome<RecordSaveOutcome> PutRecord(const std::string& accessToken,
                                                 const std::string& uid,
                                                 const RecordSave& save) = 0;
};

}  // namespace kelp
