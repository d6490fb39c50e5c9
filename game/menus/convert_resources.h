#pragma once
// The conversion panel: coins into skill shots or KELP Bucks at the scene's rates, for a
// quantity typed as ASCII digits. Prices and new stocks are worked out wide: one past the
// largest count shows "Amount too large" with the submit button off. Balances are read again
// at the submit, and coins and stock change in one store write.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"

namespace kelp {

class IProgressSaver;
class UIButton;
class UIImage;
class UIInputField;
class UIText;

class ConvertResources : public Component {
  public:
    enum class purchaseItem { skillShots, kelpBucks };

    /// The ConvertResources of the game running in `engine`, or null.
    static ConvertResources* Instance(Engine& engine);

    IProgressSaver* authManager = nullptr;
    purchaseItem selectedItemToBuy = purchaseItem::skillShots;
    Ref<GameObject> Panel;
    Ref<UIImage> toBuyIcon;
    SpriteRef skillShotsIcon;
    SpriteRef kelpBucksIcon;
    std::vector<Color> newPanelColor;
    Ref<UIText> coinsTxt;
    Ref<UIText> currentAmountTxt;
    Ref<UIInputField> amountInputField;
    Ref<UIButton> purchaseBtn;
    int coinsAmount = 0;
    int skillShotsAmount = 0;
    int kelpBucksAmount = 0;
    int totalToPay = 0;
    int itemQty = 0;
    int coinsPerSkillshotValue = 0;
    int coinsPerKELPBucksValue = 0;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    /// Opens the panel; 0 sells skill shots, 1 KELP Bucks, anything else keeps the selection.
    void ShowUp(int whatToBuy);
    void Close();
    void SubmitPurchaseConversion();
    /// The quantity field's change: price line and submit button follow the typed quantity.
    void OnInputValueChanged(const std::string& value);
    void ResetValues();

    static void Register(Registry& r);

  private:
    int Rate() const;
    int64_t Stock();
    void Title(const char* text, std::size_t color);
    bool RatesValid();
    bool ratesChecked_ = false;
    bool ratesValid_ = true;
    bool signedIn_ = false;
};

}  // namespace kelp
