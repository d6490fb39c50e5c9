#pragma once
// The other small pieces of the anonymous sign-in: the component that starts the player
// services for an environment, the login buttons' handlers, and one static sign-in.
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Engine;

class InitializeCairnServices : public Component {
  public:
    std::string environment = "production";
    /// Starts the services; a failure is ignored and not logged.
    void Start() override;
    static void Register(Registry& r);
};

class AuthenticationManager : public Component {
  public:
    void AnonymousLoginClicked();
    void GooglePlayLoginClicked();
    /// Starts the services, signs in and logs the player id; a failure ends it in the log.
    static Routine LoginAnonymously(Engine& engine);
    static void Register(Registry& r);
};

struct AuthService {
    /// Signs in and logs the player id; a refusal or no answer is logged as an exception.
    static Routine LoginAnonymously(Engine& engine);
};

void RegisterCloudSaveTypes(Registry& r);

}  // namespace kelp
