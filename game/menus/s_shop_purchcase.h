#pragma once
// The shop's one buy/equip button: it acts on the item the last tapped entry armed it with.
// Ownership and balances are read from the store at the click, so an item is never bought
// twice and only owned items are equipped.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class IProgressSaver;
class SoundManager;

class s_ShopPurchcase : public Component {
  public:
    int activeObjectID = 0;
    std::string activeObjectType;
    int activeObjectPrice = 0;
    bool activeObjectIsUnlocked = false;
    std::string activeObjectCurrency;
    IProgressSaver* authManager = nullptr;
    int currencyAmount = 0;
    SoundManager* soundManager = nullptr;
    // Armed with the rest: whether the entry may be sold at all, and whether it is owned
    // without a key.
    bool activeObjectForSale = false;
    bool activeObjectUnlockDefault = false;

    void Start() override;

    /// The button's action: equip an owned item, else buy it; then refresh its entry, click,
    /// and save the progress online.
    void PurchaseItem();
    /// Buys the armed item: the price taken and the item owned in one store write.
    void Unlock();
    /// Equips the armed item if it is owned, else buys it.
    void Pick();

    static void Register(Registry& r);

  private:
    bool OwnedNow();
};

}  // namespace kelp
