#pragma once
// One item of the shop (a character, weapon or skill): tapped, it fills the shared detail area
// and arms the shared buy/equip button; shown, it shows whether the item is owned. Entries
// whose scene data would sell at a negative price, or sell a world (worlds are bought in the
// world menu), are scene-data errors and not for sale.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/menus/shop_item_keys.h"

namespace kelp {

class SoundManager;
class UIText;
class s_CharacterPreview;
class s_ShopPurchcase;

class MainMenu_ChracterChoose : public Component {
  public:
    using itemType = ShopKind;
    enum class currencyType { coins, kelpBucks };

    int itemID = 0;
    int itemPrice = 0;
    itemType currentItem = itemType::character;
    currencyType selectedCurrency = currencyType::coins;
    std::string itemNameInfo;
    std::string itemDescInfo;
    bool unlockDefault = false;
    bool comingSoon = true;
    Ref<GameObject> UnlockButton;
    Ref<GameObject> lockText;
    Ref<GameObject> lockSilhouette;
    Ref<GameObject> lockItemPreview;
    Ref<UIText> itemNameText;
    Ref<UIText> itemDescText;
    Ref<UIText> itemPriceText;
    Ref<GameObject> coinsIcon;
    Ref<GameObject> kelpBucksIcon;
    s_ShopPurchcase* shopButtonScript = nullptr;
    Ref<s_CharacterPreview> shopCharPreviewScript;
    bool itemIsUnlocked = false;
    SoundManager* soundManager = nullptr;

    void Awake() override;
    void Start() override;
    void OnEnable() override;

    /// Shows this item in the detail area and arms the buy/equip button.
    void ShowPreview();
    /// Shows the entry's own lock look; the equipped character also fills the detail area.
    void LoadData();
    /// Whether the scene data lets the item be sold (checked once, one error line if not).
    bool ValidForSale();

    static const char* CurrencyName(currencyType c);
    static void Register(Registry& r);

  private:
    s_ShopPurchcase* Button();
    bool Owned();
    bool checked_ = false;
    bool valid_ = true;
};

}  // namespace kelp
