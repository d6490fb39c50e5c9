#pragma once
// Sign-in of an anonymous player to the player services (the cloud save among them): the
// core services are started for an environment, then the installation's player signs in by
// the installation's own secret. Operations post their outcomes to the caller's completion
// queue; the events are raised on the main thread when those outcomes are applied.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/async_operation.h"
#include "platform/hosted_service.h"

namespace kelp {

using Completions = std::shared_ptr<CompletionQueue>;

/// The core services' state, logged by name.
enum class ServicesState : int { Uninitialized = 0, Initializing = 1, Initialized = 2 };

/// "Uninitialized", "Initializing", "Initialized".
const char* ServicesStateName(ServicesState state);

/// Codes a player operation fails with besides the service's own: no answer came (a request
/// failure), or the services were not started or nobody is signed in.
enum PlayerAuthCode : int {
    kPlayerNotInitialized = 170,
    kPlayerNotSignedIn = 120,
    kPlayerRequestFailed = 1000,
};

/// A sign-in failure is a request failure when no answer came, else an authentication failure.
inline bool IsRequestFailure(int code) {
    return code == kPlayerRequestFailed;
}

enum class PlayerAuthEvent { SignedIn, SignInFailed, SignedOut, Expired };

/// What a handler is told: the event and, for SignInFailed, the failure.
struct PlayerAuthNotice {
    PlayerAuthEvent event = PlayerAuthEvent::SignedIn;
    int code = 0;
    std::string error;
};

using PlayerAuthHandler = std::function<void(const PlayerAuthNotice&)>;

class PlayerAuth : public HostedService {
  public:
    /// Starts the core services for `environment`; again while started or starting: the same
    /// completion, nothing asked again. A name the service does not offer fails at sign-in.
    virtual AsyncOperation Initialize(const Completions& done,
                                      std::string environment = "production") = 0;
    virtual ServicesState State() const = 0;
    /// Signs in the installation's player (made at its first sign-in).
    virtual AsyncOperation SignInAnonymously(const Completions& done) = 0;
    /// The signed-in player's id; empty when nobody is.
    virtual std::string PlayerId() const = 0;
    virtual bool IsSignedIn() const = 0;
    /// Sets the player's name: the result is the name as the service keeps it ("Tolo#4821").
    virtual AsyncResult<std::string> UpdatePlayerName(const Completions& done,
                                                      std::string name) = 0;
    virtual AsyncResult<std::string> GetPlayerName(const Completions& done) = 0;
    /// Forgets the player at once (the service is told when it can be reached).
    virtual void SignOut() = 0;

    /// Handlers are called on the main thread; the id is for Unsubscribe.
    virtual int Subscribe(PlayerAuthHandler handler) = 0;
    virtual void Unsubscribe(int id) = 0;
};

}  // namespace kelp
