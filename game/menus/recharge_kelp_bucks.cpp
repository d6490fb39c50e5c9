/*
 * Runs top-ups through a store client that it owns. Start builds the client and sets a callback
 * for each outcome, Update polls it, and Buy hands it a product id. On the store path the balance
 * has already changed when onGranted runs, whereas AddKelpBucks changes the balance itself and
 * never asks the store.
 */
#include "game/menus/recharge_kelp_bucks.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/widgets.h"
#include "game/flow/actors.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"
#include "game/menus/main_menu_home_scene.h"
#include "game/menus/menu_notice.h"
#include "game/purchases/currency_limit.h"
#include "game/purchases/my_iap_manager.h"

namespace kelp {

// The constructors and the destructor are defined here because the header only forward-declares
// MyIAPManager, and unique_ptr needs the complete type to destroy it.
RechargeKelpBucks::RechargeKelpBucks() = default;
// A copy starts its own store client at its own Start.
RechargeKelpBucks::RechargeKelpBucks(const RechargeKelpBucks& o)
    : Component(o), statusText(o.statusText) {}
RechargeKelpBucks::~RechargeKelpBucks() = default;

void RechargeKelpBucks::Start() {
    GameObject* account = engine().FindWithTag("Firebase");
    authManager = account ? account->GetComponent<IProgressSaver>() : nullptr;
    if (!authManager)
        log::Error(
            "Scene data error: no object tagged \"Firebase\" with an AuthManager; top-ups "
            "will not reach the online record");
    // Until this line iap_ is null, and Buy and Update do nothing.
    iap_ = std::make_unique<MyIAPManager>(engine(), Services(engine()).purchases);
    // The callbacks capture this, so the client must not outlive the component; owning it through
    // iap_ ties the two together.
    iap_->onGranted = [this](int32_t amount) {
        // Granted with its ledger entry already; what is left is the record and the panel.
        Status("");
        if (authManager) authManager->SaveDataButton();
        if (MainMenuHomeScene* home = MainMenuHomeScene::Instance(engine()))
            home->OpenSuccessfulTopupPanel(amount);
    };
    iap_->onFailed = [this](const PurchaseResult&) {
        Status("");
        if (MainMenuHomeScene* home = MainMenuHomeScene::Instance(engine()))
            home->OpenFailedTopupPanel();
    };
    // The text stays until a granted, failed or limit outcome clears it.
    iap_->onPending = [this](const PurchaseResult&) { Status("Purchase pending..."); };
    iap_->onLimitReached = [this](const PurchaseResult&) {
        Status("");
        ShowLimitReached(engine());
    };
}

void RechargeKelpBucks::Update() {
    if (iap_) iap_->Poll();
}

void RechargeKelpBucks::OnDestroy() {
    // Ends the client now instead of at destruction; later calls to Buy or Update find null and
    // return.
    iap_.reset();
}

void RechargeKelpBucks::Status(const std::string& text) {
    if (UIText* t = statusText.get()) t->text = text;
}

void RechargeKelpBucks::AddKelpBucks(int amountToAdd) {
    GlobalValue& g = GlobalValue::Of(engine());
    // Held in 64 bits so that the sum cannot overflow: 2147483647 + 1 is 2147483648 here. The cast
    // back to int below relies on the FitsCurrency check coming first.
    const int64_t held = g.SavedKELPBucks();
    if (amountToAdd < 0) {
        log::Error("AddKelpBucks: a top-up of {} would take KELP Bucks away; nothing changes",
                   amountToAdd);
        return;
    }
    if (!FitsCurrency(held, amountToAdd)) {
        ShowLimitReached(engine());
        return;
    }
    g.SetSavedKELPBucks(static_cast<int>(held + amountToAdd));
    if (authManager) authManager->SaveDataButton();
}

void RechargeKelpBucks::Buy(const std::string& productId) {
    if (!iap_) return;
    // The limit can be met at once, as this return value, or later through onLimitReached; both
    // show the same notice.
    if (iap_->Buy(productId) == MyIAPManager::BuyRefusal::LimitReached) ShowLimitReached(engine());
}

void RechargeKelpBucks::Register(Registry& r) {
    // AddKelpBucks is no button's: a top-up is paid through the store.
    r.Register<RechargeKelpBucks>("RechargeKelpBucks")
        .field("statusText", &RechargeKelpBucks::statusText)
        .op("Buy", &RechargeKelpBucks::Buy);
}

}  // namespace kelp
