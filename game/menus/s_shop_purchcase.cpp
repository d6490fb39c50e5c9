/*
 * Buys or equips the shop item described by the activeObject fields. PurchaseItem asks OwnedNow,
 * then equips an owned item through Pick or buys it through Unlock; buying does not equip, so that
 * takes another call. It then refreshes the item's shop entry, plays the click and asks for an
 * online save. Unlock and Pick are also registered for direct use, so each checks the type and the
 * ownership for itself.
 */
#include "game/menus/s_shop_purchcase.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "game/flow/actors.h"
#include "game/flow/global_value.h"
#include "game/flow/sound_manager.h"
#include "game/menus/main_menu_chracter_choose.h"
#include "game/menus/not_enough_coins.h"
#include "game/menus/shop_item_keys.h"

namespace kelp {
namespace {

// A world is a known shop kind but cannot be equipped, so it is turned away here. Read kind only
// after a true result.
bool EquippableKind(const std::string& type, ShopKind& kind) {
    return ShopKindFromName(type, kind) && kind != ShopKind::world;
}

}  // namespace

void s_ShopPurchcase::Start() {
    GameObject* account = engine().FindWithTag("Firebase");
    authManager = account ? account->GetComponent<IProgressSaver>() : nullptr;
    if (!authManager)
        log::Error(
            "Scene data error: no object tagged \"Firebase\" with an AuthManager; shop "
            "purchases will not reach the online record");
    soundManager = SoundManager::Instance(engine());
}

bool s_ShopPurchcase::OwnedNow() {
    ShopKind kind;
    if (!EquippableKind(activeObjectType, kind)) return false;
    // An item unlocked by default counts as owned without an entry in the store.
    return activeObjectUnlockDefault || ShopItemOwned(engine(), kind, activeObjectID);
}

void s_ShopPurchcase::PurchaseItem() {
    // The store decides, not the flag armed when the entry was shown: a purchase or a record
    // load since then may have changed it.
    activeObjectIsUnlocked = OwnedNow();
    if (activeObjectIsUnlocked)
        Pick();
    else
        Unlock();
    ShopKind kind;
    if (EquippableKind(activeObjectType, kind)) {
        const std::string name = ShopEntryName(kind, activeObjectID);
        // The entry is found by its object name, built from kind and id, so scene names must match
        // ShopEntryName.
        GameObject* entry = engine().Find(name);
        MainMenu_ChracterChoose* e =
            entry ? entry->GetComponent<MainMenu_ChracterChoose>() : nullptr;
        if (e)
            e->ShowPreview();
        else
            log::Error("Scene data error: no shop entry named \"{}\" to refresh", name);
    }
    if (soundManager) SoundManager::PlaySfx(engine(), soundManager->soundClick);
    // Comes after Pick or Unlock, so a new purchase or choice is already in the local store.
    if (authManager) authManager->SaveDataButton();
}

void s_ShopPurchcase::Unlock() {
    ShopKind kind;
    if (!EquippableKind(activeObjectType, kind) || !activeObjectForSale) {
        log::Warn("Shop: \"{}\" {} is not for sale", activeObjectType, activeObjectID);
        return;
    }
    // Keeps a direct call from charging twice for the same item.
    if (OwnedNow()) {
        activeObjectIsUnlocked = true;
        log::Info("Shop: {} {} is owned already; nothing bought", ShopKindWord(kind),
                  activeObjectID);
        return;
    }
    const bool coins = activeObjectCurrency == "coins";
    // An unknown currency is refused; without this test it would be charged as KELP Bucks, the
    // other branch below.
    if (!coins && activeObjectCurrency != "kelpBucks") {
        log::Error("Scene data error: the shop's currency \"{}\" is neither coins nor kelpBucks",
                   activeObjectCurrency);
        return;
    }
    const std::string& currencyKey = coins ? GlobalValue::Coins : GlobalValue::KELPBucks;
    KeyValueStore& store = LocalStore(engine());
    currencyAmount = store.GetInt(currencyKey, 0);
    // A balance of 100 covers a price of 100 and leaves 0; 99 does not. A negative price is
    // refused because subtracting -50 would raise 100 to 150.
    if (activeObjectPrice < 0 || currencyAmount < activeObjectPrice) {
        if (NotEnoughCoins* panel = NotEnoughCoins::Instance(engine())) panel->ShowUp();
        return;
    }
    // Paid and owned together, or neither.
    const int left = currencyAmount - activeObjectPrice;
    // Ownership and the reduced balance go in as one batch. The fields below change only after
    // Written, so a failed write leaves the item locked in memory as well.
    if (store.WriteBatch({{ShopOwnedKey(kind, activeObjectID), 1}, {currencyKey, left}}) !=
        BatchOutcome::Written)
        return;
    activeObjectIsUnlocked = true;
    currencyAmount = left;
    log::Info("Bought {} {} for {} {}", ShopKindWord(kind), activeObjectID, activeObjectPrice,
              activeObjectCurrency);
}

void s_ShopPurchcase::Pick() {
    ShopKind kind;
    if (!EquippableKind(activeObjectType, kind)) return;
    // An item not owned goes to Unlock and is not equipped in this call. Unlock never calls Pick,
    // so the two cannot loop.
    if (!OwnedNow()) {
        Unlock();
        return;
    }
    activeObjectIsUnlocked = true;
    // There is one equipped key per kind, so this id replaces the previous choice of that kind
    // only.
    LocalStore(engine()).SetInt(ShopEquippedKey(kind), activeObjectID);
    log::Info("Equipped {}: {}", ShopKindWord(kind), activeObjectID);
}

void s_ShopPurchcase::Register(Registry& r) {
    r.Register<s_ShopPurchcase>("s_ShopPurchcase")
        .op("PurchaseItem", &s_ShopPurchcase::PurchaseItem)
        .op("Unlock", &s_ShopPurchcase::Unlock)
        .op("Pick", &s_ShopPurchcase::Pick);
}

}  // namespace kelp
