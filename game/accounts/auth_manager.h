#pragma once
// The account object: sign-in state and the online progress record. It lives on the object
// tagged "Firebase", which survives scene loads.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/widgets.h"
#include "game/flow/actors.h"
#include "platform/progress_record.h"

namespace kelp {

class AuthManager : public Component, public IProgressSaver {
  public:
    /// The AuthManager of the game running in `engine`, or null.
    static AuthManager* Instance(Engine& engine);

    void Awake() override;
    void OnDestroy() override;

    /// The scene's player-name label; the menu scene points it at its own each time it starts.
    Ref<UIText> usernameField;

    /// Writes the fourteen record items, read from the local store at the call, to the
    /// signed-in user's progress record without waiting.
    void SaveDataButton() override;
    /// The record items as the local store holds them now.
    std::vector<RecordItem> RecordFromStore();
    /// "Character"1..n, "Weapon"1..n, "Skill"1..n as one string of their stored numbers.
    std::string GetUnlockedItems();
    /// Developer tool: 9999 coins and 9999 KELP Bucks, then the record save.
    void TestMode();

    static void Register(Registry& r) {
        r.Register<AuthManager>("AuthManager")
            .field("usernameField", &AuthManager::usernameField)
            .op("SaveDataButton", &AuthManager::SaveDataButton)
            .op("TestMode", &AuthManager::TestMode);
    }
};

}  // namespace kelp
