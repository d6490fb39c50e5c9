#pragma once
// The developer section's anonymous-player panel: it starts the player services, reports
// their sign-in events to the log, signs the installation's player in, names it "Tolo" and
// shows the name, and saves and loads a test amount of KELP Bucks in the cloud save. While an
// operation runs, its button is off and the busy group shows what is going on; the object
// tagged "Rotate" spins while the panel exists.
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"

namespace kelp {

class CairnAuthentication : public Component {
  public:
    Ref<UIText> descTXT_test;
    GameObject* _saveIndicator = nullptr;
    Ref<GameObject> _saveGroup;
    Ref<UIText> _saveText;
    Ref<UIButton> _testSaveButton;
    Ref<UIButton> _testLoadButton;
    Ref<UIButton> _testLogInButton;
    int data_kelpBucksAmt = 0;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void AnonymousLogin();
    void TestSaveData();
    void TestLoadData();
    Routine SignInAnonymouslyAsync();

    static void Register(Registry& r);

  private:
    Routine StartUp();
    Routine SaveRoutine();
    Routine LoadRoutine();
    void Busy(const char* text, const Ref<UIButton>& button);
    void Idle(const Ref<UIButton>& button);
    int subscription_ = 0;
};

/// The KELP Bucks amount a loaded text holds: a decimal 32-bit integer, spaces around it
/// allowed; false for anything else.
bool ParseKelpBucks(const std::string& text, int& out);

}  // namespace kelp
