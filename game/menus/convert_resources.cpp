/*
 * Converts coins into skill shots or KELP Bucks from a panel. ShowUp picks the item and resets the
 * panel; a change of the input text runs OnInputValueChanged, which sets itemQty, the shown price
 * and the state of the button. SubmitPurchaseConversion takes only itemQty from that preview: it
 * reads the balances again, recomputes the price, writes both new balances in one batch and resets
 * the panel.
 */
#include "game/menus/convert_resources.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/widgets.h"
#include "game/flow/actors.h"
#include "game/flow/global_value.h"
#include "game/menus/my_functions.h"
#include "game/menus/not_enough_coins.h"
#include "game/purchases/currency_limit.h"

namespace kelp {
namespace {

// The parsed quantity: nullopt for text that is not plain ASCII digits.
std::optional<int64_t> Quantity(const std::string& text) {
    // An empty field is quantity 0, which ends as itemQty 0 and a disabled button.
    if (text.empty()) return 0;
    // Eleven digits or more cannot be a count; stop before the sum leaves 64 bits.
    if (text.size() > 18) return kMaxCurrency + 1;
    int64_t q = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // At most 18 digits get here, so the sum stays below 10^18 and fits 64 bits. "12" goes 0,
        // 1, 12.
        q = q * 10 + (c - '0');
    }
    return q;
}

}  // namespace

ConvertResources* ConvertResources::Instance(Engine& engine) {
    return engine.Instance<ConvertResources>();
}

void ConvertResources::Awake() {
    // The first panel to wake signs in. A later one stays alive but is not what Instance returns,
    // and its signedIn_ stays unset so that it does not sign out in OnDestroy.
    if (!Instance(engine())) {
        engine().SignIn(this);
        signedIn_ = true;
    }
}

void ConvertResources::Start() {
    GameObject* account = engine().FindWithTag("Firebase");
    authManager = account ? account->GetComponent<IProgressSaver>() : nullptr;
    if (!authManager)
        log::Error(
            "Scene data error: no object tagged \"Firebase\" with an AuthManager; "
            "conversions will not reach the online record");
    if (UIInputField* field = amountInputField.get()) {
        field->contentType = UIInputField::ContentType::DigitsOnly;
        field->onValidateInput = &MyFunctions::ValidateNumberInput;
        // Tied to this panel: the field never calls into a panel that is gone.
        field->AddValueChangedListener(*this,
                                       [this](const std::string& v) { OnInputValueChanged(v); });
    } else {
        log::Error("Scene data error: ConvertResources has no amountInputField");
    }
    // Called for its log message, so that bad rates are reported at start and not at the first
    // edit.
    RatesValid();
}

void ConvertResources::OnDestroy() {
    if (UIInputField* field = amountInputField.get()) {
        // Unlike the listener, the validator is not tied to this panel, so it is cleared by hand.
        field->onValidateInput = nullptr;
        field->RemoveListeners(*this);
    }
    if (signedIn_) engine().SignOut(this);
}

bool ConvertResources::RatesValid() {
    // The verdict is kept, so the error is logged once and rates changed later are not checked
    // again. A rate of 0 passes and makes the item free.
    if (ratesChecked_) return ratesValid_;
    ratesChecked_ = true;
    // A negative rate would pay the player for taking the item.
    if (coinsPerSkillshotValue < 0 || coinsPerKELPBucksValue < 0) {
        ratesValid_ = false;
        log::Error(
            "Scene data error: ConvertResources rates must not be negative (skill shot {}, KELP "
            "Buck {}); nothing is converted",
            coinsPerSkillshotValue, coinsPerKELPBucksValue);
    }
    return ratesValid_;
}

int ConvertResources::Rate() const {
    return selectedItemToBuy == purchaseItem::skillShots ? coinsPerSkillshotValue
                                                         : coinsPerKELPBucksValue;
}

int64_t ConvertResources::Stock() {
    GlobalValue& g = GlobalValue::Of(engine());
    return selectedItemToBuy == purchaseItem::skillShots ? g.SavedSkillShots() : g.SavedKELPBucks();
}

void ConvertResources::ShowUp(int whatToBuy) {
    if (GameObject* p = Panel.get()) p->SetActive(true);
    // Any number other than 0 or 1 keeps the item selected before; the panel still opens and
    // resets.
    if (whatToBuy == 0) selectedItemToBuy = purchaseItem::skillShots;
    if (whatToBuy == 1) selectedItemToBuy = purchaseItem::kelpBucks;
    ResetValues();
}

void ConvertResources::Close() {
    ResetValues();
    if (GameObject* p = Panel.get()) p->SetActive(false);
}

void ConvertResources::Title(const char* text, std::size_t color) {
    // The heading is found by child names and not through the Panel field, so renaming "Panel" or
    // "Title" in the scene leaves it unchanged without an error.
    GameObject* panel = gameObject().FindChild("Panel");
    GameObject* title = panel ? panel->FindChild("Title") : nullptr;
    if (UIText* t = title ? TextOf(*title) : nullptr) t->text = text;
    UIPanel* image = panel ? panel->GetComponent<UIPanel>() : nullptr;
    // ResetValues passes 0 for skill shots and 1 for KELP Bucks, so two colours are needed; with
    // fewer, the heading text is still set.
    if (color >= newPanelColor.size()) {
        log::Error("Scene data error: ConvertResources.newPanelColor has {} colours, none for {}",
                   newPanelColor.size(), color);
    } else if (image) {
        image->color = newPanelColor[color];
    }
}

void ConvertResources::ResetValues() {
    // Cleared first: should this notify the listener, whatever OnInputValueChanged writes to the
    // price and button is overwritten below.
    if (UIInputField* field = amountInputField.get()) field->SetText("");
    totalToPay = 0;
    itemQty = 0;
    coinsAmount = GlobalValue::Of(engine()).SavedCoins();
    if (UIText* t = coinsTxt.get()) t->text = "00";
    if (UIButton* b = purchaseBtn.get()) b->interactable = false;
    const bool shots = selectedItemToBuy == purchaseItem::skillShots;
    if (UIImage* icon = toBuyIcon.get()) icon->sprite = shots ? skillShotsIcon : kelpBucksIcon;
    Title(shots ? "Buy more skill shots?" : "Buy more KELP Bucks?", shots ? 0 : 1);
    GlobalValue& g = GlobalValue::Of(engine());
    int amount = 0;
    // The copy kept here is the stock that OnInputValueChanged checks against while the player
    // types.
    if (shots)
        amount = skillShotsAmount = g.SavedSkillShots();
    else
        amount = kelpBucksAmount = g.SavedKELPBucks();
    if (UIText* t = currentAmountTxt.get()) t->text = "Current Amount: " + std::to_string(amount);
}

void ConvertResources::OnInputValueChanged(const std::string& value) {
    std::optional<int64_t> q = Quantity(value);
    UIButton* button = purchaseBtn.get();
    UIText* price = coinsTxt.get();
    const int64_t stock =
        selectedItemToBuy == purchaseItem::skillShots ? skillShotsAmount : kelpBucksAmount;
    // The quantity is bounded before it is multiplied, because 18 digits times a rate of 10 would
    // already leave 64 bits. A negative rate can slip past the product test and is caught by
    // RatesValid below.
    const bool tooLarge =
        q && (*q > kMaxCurrency || *q * Rate() > kMaxCurrency || !FitsCurrency(stock, *q));
    if (!q || tooLarge || !RatesValid()) {
        // Nothing to submit: neither the price nor the quantity may wrap into a bargain.
        totalToPay = 0;
        itemQty = 0;
        if (button) button->interactable = false;
        if (price) price->text = tooLarge ? "Amount too large" : "00";
        return;
    }
    // Both casts rely on the tooLarge test above. At a rate of 50, a quantity of 20 gives a price
    // of 1000.
    itemQty = static_cast<int>(*q);
    totalToPay = static_cast<int>(*q * Rate());
    // Coins are not considered here; a price above the balance is caught on submit.
    if (button) button->interactable = itemQty != 0;
    if (price) price->text = std::to_string(totalToPay);
}

void ConvertResources::SubmitPurchaseConversion() {
    // This is also registered as an op, so it cannot count on the button's disabled state to keep
    // out a zero quantity.
    if (!RatesValid() || itemQty <= 0) return;
    // Read again: the balances may have changed since the panel was reset (a top-up, a level).
    GlobalValue& g = GlobalValue::Of(engine());
    coinsAmount = g.SavedCoins();
    const int64_t stock = Stock();
    const int64_t price = static_cast<int64_t>(itemQty) * Rate();
    // The panel is not reset on this path, so the same quantity can be submitted again once there
    // are enough coins.
    if (coinsAmount < price) {
        if (NotEnoughCoins* panel = NotEnoughCoins::Instance(engine())) panel->ShowUp();
        return;
    }
    // The stock may have grown since the preview accepted this quantity, so the limit is tested
    // again on the fresh value.
    if (!FitsCurrency(stock, itemQty)) {
        if (UIText* t = coinsTxt.get()) t->text = "Amount too large";
        if (UIButton* b = purchaseBtn.get()) b->interactable = false;
        return;
    }
    const bool shots = selectedItemToBuy == purchaseItem::skillShots;
    const std::string& key = shots ? GlobalValue::Bullets : GlobalValue::KELPBucks;
    // Payment and item go into one batch so that neither is written by a call of its own. With 500
    // coins, a stock of 3 and 20 items at a rate of 10, it writes 300 and 23. Any other outcome
    // leaves the typed quantity in place and skips the online save.
    if (LocalStore(engine()).WriteBatch(
            {{GlobalValue::Coins, static_cast<int32_t>(coinsAmount - price)},
             {key, static_cast<int32_t>(stock + itemQty)}}) != BatchOutcome::Written)
        return;
    log::Info("Converted {} coins into {} {}", price, itemQty,
              shots ? "skill shots" : "KELP Bucks");
    // The local balances are already written, so without a progress saver the conversion still
    // stands locally.
    if (authManager) authManager->SaveDataButton();
    // Sets itemQty back to 0, so a second press does not buy again, and shows the new balance.
    ResetValues();
}

void ConvertResources::Register(Registry& r) {
    r.Register<ConvertResources>("ConvertResources")
        .enumField("selectedItemToBuy", &ConvertResources::selectedItemToBuy,
                   {"skillShots", "kelpBucks"})
        .field("Panel", &ConvertResources::Panel)
        .field("toBuyIcon", &ConvertResources::toBuyIcon)
        .field("skillShotsIcon", &ConvertResources::skillShotsIcon)
        .field("kelpBucksIcon", &ConvertResources::kelpBucksIcon)
        .field("newPanelColor", &ConvertResources::newPanelColor)
        .field("coinsTxt", &ConvertResources::coinsTxt)
        .field("currentAmountTxt", &ConvertResources::currentAmountTxt)
        .field("amountInputField", &ConvertResources::amountInputField)
        .field("purchaseBtn", &ConvertResources::purchaseBtn)
        .field("coinsPerSkillshotValue", &ConvertResources::coinsPerSkillshotValue)
        .field("coinsPerKELPBucksValue", &ConvertResources::coinsPerKELPBucksValue)
        .op("ShowUp", &ConvertResources::ShowUp)
        .op("Close", &ConvertResources::Close)
        .op("SubmitPurchaseConversion", &ConvertResources::SubmitPurchaseConversion)
        .op("OnInputValueChanged", &ConvertResources::OnInputValueChanged);
}

}  // namespace kelp
