#pragma once
// The account object: sign-in state and the online progress record. It lives on the object
// tagged "Firebase", which survives scene loads.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class AuthManager : public Component {
  public:
    /// The AuthManager of the game running in `engine`, or null.
    static AuthManager* Instance(Engine& engine);

    void Awake() override;
    void OnDestroy() override;

    /// Writes the signed-in user's progress record from the local store without waiting.
    /// The record itself arrives with the online-progress work; until then each request is
    /// only counted, so that callers' timing can be checked.
    void SaveDataButton() { ++saveRequests; }
    int saveRequests = 0;

    static void Register(Registry& r) {
        r.Register<AuthManager>("AuthManager").op("SaveDataButton", &AuthManager::SaveDataButton);
    }
};

}  // namespace kelp
