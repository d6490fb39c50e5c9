#pragma once
// Switches between the four account panels. The first one made is the game's; a later copy
// logs it and switches itself off (its object stays, as the rest of its scene expects).
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIManager : public Component {
  public:
    static UIManager* Instance(Engine& engine);

    Ref<GameObject> loginUI;
    Ref<GameObject> registerUI;
    Ref<GameObject> userDataUI;
    Ref<GameObject> forgotPassUI;

    void Awake() override;
    void OnDestroy() override;

    void LoginScreen();
    void RegisterScreen();
    void UserDataScreen();
    void ForgotPassScreen();
    void ClearScreen();

    static void Register(Registry& r);

  private:
    bool duplicate_ = false;
};

}  // namespace kelp
