/*
 * Works out whether an entry is for sale and owned, then pushes the result into its widgets and
 * the shared purchase script. LoadData runs at each enable and draws the entry's own lock;
 * ShowPreview overwrites the shared texts, icons and the script's active fields, so those describe
 * whichever entry was previewed last. Both go through ValidForSale, whose verdict is cached, while
 * ownership and the equipped id are looked up again at each call.
 */
#include "game/menus/main_menu_chracter_choose.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/flow/global_value.h"
#include "game/flow/sound_manager.h"
#include "game/menus/s_character_preview.h"
#include "game/menus/s_shop_purchcase.h"

namespace kelp {
namespace {

// An unset reference is skipped, so an entry may leave out a lock object or icon.
void Show(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->SetActive(on);
}

void SetText(const Ref<UIText>& t, const std::string& text) {
    if (UIText* u = t.get()) u->text = text;
}

// Highest id on sale for a kind. A world yields 0, as does a value outside the enum, which makes
// the range 1 to 0 and rejects every id.
int Unlockable(Engine& engine, ShopKind kind) {
    const GlobalValue& g = GlobalValue::Of(engine);
    switch (kind) {
        case ShopKind::character:
            return g.charUnlockable;
        case ShopKind::weapon:
            return g.weapUnlockable;
        case ShopKind::skill:
            return g.skillUnlockable;
        case ShopKind::world:
            break;
    }
    return 0;
}

}  // namespace

// Anything but coins yields "kelpBucks", so a third currency would need its own case here as well
// as a name in Register.
const char* MainMenu_ChracterChoose::CurrencyName(currencyType c) {
    return c == currencyType::coins ? "coins" : "kelpBucks";
}

void MainMenu_ChracterChoose::Awake() {
    soundManager = SoundManager::Instance(engine());
}

void MainMenu_ChracterChoose::Start() {
    soundManager = SoundManager::Instance(engine());
    Button();
}

void MainMenu_ChracterChoose::OnEnable() {
    LoadData();
}

// Only a hit is cached: while UnlockButton is unset or lacks the script, each call looks again and
// returns null, which callers must test for.
s_ShopPurchcase* MainMenu_ChracterChoose::Button() {
    // Looked up when first needed: an entry is shown (and may arm the button) before its Start.
    if (!shopButtonScript && UnlockButton)
        shopButtonScript = UnlockButton->GetComponent<s_ShopPurchcase>();
    return shopButtonScript;
}

// The verdict is fixed at the first call, so later changes to itemID, itemPrice or the object's
// name do not alter it. Only the first fault is reported: with 5 unlockable characters, id 6 fails
// the range test and its name is never compared.
bool MainMenu_ChracterChoose::ValidForSale() {
    if (checked_) return valid_;
    checked_ = true;
    const std::string who = "shop entry \"" + gameObject().name + "\"";
    std::string why;
    if (currentItem == ShopKind::world)
        why = "sells a world; worlds are bought in the world menu";
    else if (itemPrice < 0)
        why = "has the negative price " + std::to_string(itemPrice);
    else if (itemID < 1 || itemID > Unlockable(engine(), currentItem))
        why = "has the id " + std::to_string(itemID) + ", outside 1 to " +
              std::to_string(Unlockable(engine(), currentItem));
    else if (gameObject().name != ShopEntryName(currentItem, itemID))
        why = "is not named \"" + ShopEntryName(currentItem, itemID) +
              "\", so the buy button cannot refresh it";
    if (!why.empty()) {
        valid_ = false;
        log::Error("Scene data error: {} {}; it is not for sale", who, why);
    }
    return valid_;
}

// An item unlocked by default counts as owned without a look at the store. Worlds are turned away
// first, so unlockDefault cannot make one owned.
bool MainMenu_ChracterChoose::Owned() {
    if (currentItem == ShopKind::world) return false;
    return unlockDefault || ShopItemOwned(engine(), currentItem, itemID);
}

void MainMenu_ChracterChoose::LoadData() {
    // Bad scene data wins over ownership: such an entry keeps its lock even if the store lists the
    // item as owned.
    const bool owned = ValidForSale() && Owned();
    Show(lockText, !owned);
    Show(lockSilhouette, !owned);
    if (currentItem == ShopKind::character &&
        itemID == ShopEquippedId(engine(), ShopKind::character))
        ShowPreview();  // opening the shop shows the equipped character
}

void MainMenu_ChracterChoose::ShowPreview() {
    // Kept apart from itemIsUnlocked, because comingSoon blocks the sale without changing
    // ownership. An owned item marked comingSoon still reaches the purchase script as unlocked,
    // but not for sale.
    const bool forSale = ValidForSale() && !comingSoon;
    Show(coinsIcon, selectedCurrency == currencyType::coins);
    Show(kelpBucksIcon, selectedCurrency == currencyType::kelpBucks);
    UIButton* button = UnlockButton ? UnlockButton->GetComponent<UIButton>() : nullptr;
    auto clickable = [&](bool on) {
        if (button) button->interactable = on;
    };

    itemIsUnlocked = ValidForSale() && Owned();
    if (itemIsUnlocked) {
        SetText(itemPriceText, "Equip");
        Show(lockItemPreview, false);
        Show(lockText, false);
        Show(lockSilhouette, false);
        if (itemID == ShopEquippedId(engine(), currentItem)) {
            SetText(itemPriceText, "Equipped");
            log::Info("{} Equipped: {}", ShopKindWord(currentItem), itemID);
            if (s_CharacterPreview* p = shopCharPreviewScript.get()) {
                if (currentItem == ShopKind::character) p->ShowCharacterPreview(itemID);
                if (currentItem == ShopKind::weapon) p->ShowWeaponPreview(itemID);
                if (currentItem == ShopKind::skill) p->ShowSkillPreview(itemID);
            }
            // The item is already in use, so there is nothing left to buy or equip.
            clickable(false);
        } else {
            clickable(true);
        }
    } else {
        SetText(itemPriceText, std::to_string(itemPrice));
        Show(lockItemPreview, true);
        // The balance is not compared here, so the button stays clickable for an item the player
        // cannot afford.
        clickable(true);
    }
    SetText(itemNameText, itemNameInfo);
    SetText(itemDescText, itemDescInfo);
    // Has to come last, since it overrides the branches above: an item at 500 with comingSoon set
    // first gets "500" and a clickable button, then "Not Available" and a disabled one.
    if (!forSale) {
        SetText(itemNameText, "???");
        SetText(itemDescText, "More coming soon !");
        SetText(itemPriceText, "Not Available");
        clickable(false);
    }
    // Filled even for an item not for sale, so the script never goes on describing the entry shown
    // before. These are copies: a change in ownership reaches them only when ShowPreview runs
    // again.
    if (s_ShopPurchcase* b = Button()) {
        b->activeObjectID = itemID;
        b->activeObjectType = ShopKindName(currentItem);
        b->activeObjectPrice = itemPrice;
        b->activeObjectIsUnlocked = itemIsUnlocked;
        b->activeObjectCurrency = CurrencyName(selectedCurrency);
        b->activeObjectForSale = forSale;
        b->activeObjectUnlockDefault = unlockDefault;
    }
}

void MainMenu_ChracterChoose::Register(Registry& r) {
    r.Register<MainMenu_ChracterChoose>("MainMenu_ChracterChoose")
        .field("itemID", &MainMenu_ChracterChoose::itemID)
        .field("itemPrice", &MainMenu_ChracterChoose::itemPrice)
        .enumField("currentItem", &MainMenu_ChracterChoose::currentItem,
                   {"character", "weapon", "skill", "world"})
        .enumField("selectedCurrency", &MainMenu_ChracterChoose::selectedCurrency,
                   {"coins", "kelpBucks"})
        .field("itemNameInfo", &MainMenu_ChracterChoose::itemNameInfo)
        .field("itemDescInfo", &MainMenu_ChracterChoose::itemDescInfo)
        .field("unlockDefault", &MainMenu_ChracterChoose::unlockDefault)
        .field("comingSoon", &MainMenu_ChracterChoose::comingSoon)
        .field("UnlockButton", &MainMenu_ChracterChoose::UnlockButton)
        .field("lockText", &MainMenu_ChracterChoose::lockText)
        .field("lockSilhouette", &MainMenu_ChracterChoose::lockSilhouette)
        .field("lockItemPreview", &MainMenu_ChracterChoose::lockItemPreview)
        .field("itemNameText", &MainMenu_ChracterChoose::itemNameText)
        .field("itemDescText", &MainMenu_ChracterChoose::itemDescText)
        .field("itemPriceText", &MainMenu_ChracterChoose::itemPriceText)
        .field("coinsIcon", &MainMenu_ChracterChoose::coinsIcon)
        .field("kelpBucksIcon", &MainMenu_ChracterChoose::kelpBucksIcon)
        .field("shopCharPreviewScript", &MainMenu_ChracterChoose::shopCharPreviewScript)
        .op("ShowPreview", &MainMenu_ChracterChoose::ShowPreview)
        .op("LoadData", &MainMenu_ChracterChoose::LoadData);
}

}  // namespace kelp
