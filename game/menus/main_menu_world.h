#pragma once
// A world button of the world panel: open worlds go to their levels, locked ones show their
// price in KELP Bucks and are bought with a click when the player holds enough.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class AuthManager;
class UIText;

class MainMenu_World : public Component {
  public:
    AuthManager* authManager = nullptr;
    int worldNumber = 1;
    int price = 0;
    Ref<GameObject> lockItem;
    Ref<GameObject> priceText;
    Ref<UIText> priceText_txt;
    /// The KELP Bucks balance read when the button was last shown: what makes it clickable.
    int kelpBucks = 0;
    bool comingSoon = false;
    bool itemIsUnlocked = false;

    void Start() override;
    /// Shown: reads the balance and the world's progress again.
    void OnEnable() override;
    void Update() override;

    void ChooseWorld();
    void OpenWorld();
    void PurchaseWorld();
    void UnlockWorld();
    /// Reads the balance and the world's lock from the store and shows them.
    void Refresh();

    static void Register(Registry& r);

  private:
    void SetLockShown(bool locked);
};

}  // namespace kelp
