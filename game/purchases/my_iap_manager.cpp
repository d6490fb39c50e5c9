/*
 * Carries purchases from a request to a granted balance. Buy only asks the store; the answer
 * arrives later in OnPurchase, which sorts the outcomes and looks the product up in the settings.
 * GrantPurchase then writes the balance, and its result decides whether the store gets an
 * acknowledgement. A purchase that could not be granted is left unacknowledged.
 */
#include "game/purchases/my_iap_manager.h"

#include "engine/core/log.h"
#include "game/flow/game_settings.h"
#include "game/flow/global_value.h"
#include "game/purchases/currency_limit.h"
#include "game/purchases/purchase_grant.h"

namespace kelp {

// store must not be null. keep_ is declared before store_ and so is built first, which lets the
// reference bind to what it holds.
MyIAPManager::MyIAPManager(Engine& engine, std::shared_ptr<PurchaseService> store)
    : engine_(engine), keep_(std::move(store)), store_(*keep_) {
    std::vector<PurchaseProduct> catalogue;
    for (const ProductSetting& p : GameSettings::Of(engine).shop.products)
        catalogue.push_back({p.id, true, p.storeIds});
    // The callbacks are still unset at this point, which is why OnPurchase tests each one before
    // calling it.
    store_.Initialize(std::move(catalogue), this);
}

// Stops the store while its listener still exists, since others may share it and keep it alive.
MyIAPManager::~MyIAPManager() {
    store_.Stop();
}

void MyIAPManager::Poll() {
    store_.Poll();
}

// The balance can grow before the result arrives, so GrantPurchase checks the limit again. With
// 2147483600 held, a product of 47 passes and one of 48 is refused.
MyIAPManager::BuyRefusal MyIAPManager::Buy(const std::string& productId) {
    const ProductSetting* product = GameSettings::Of(engine_).shop.Product(productId);
    if (!product) {
        log::Error("Scene data error: no product \"{}\" in the settings' purchases.products",
                   productId);
        return BuyRefusal::UnknownProduct;
    }
    // Refused before the store is asked: a paid purchase that cannot be granted helps nobody.
    if (!FitsCurrency(GlobalValue::Of(engine_).SavedKELPBucks(), product->kelpBucks))
        return BuyRefusal::LimitReached;
    store_.Buy(productId);
    return BuyRefusal::None;
}

void MyIAPManager::OnInitialized() {
    ready_ = true;
}

void MyIAPManager::OnInitializeFailed(const std::string& reason) {
    ready_ = false;
    log::Error("Initialization failure reason: {}", reason);
}

void MyIAPManager::OnPurchase(const PurchaseResult& result) {
    switch (result.outcome) {
        case PurchaseOutcome::Pending:
            log::Info("Purchase pending: {} ({})", result.productId, result.transactionId);
            if (onPending) onPending(result);
            return;
        case PurchaseOutcome::Cancelled:
            log::Info("Purchase cancelled: {}", result.productId);
            if (onFailed) onFailed(result);
            return;
        case PurchaseOutcome::Failed:
            log::Warn("Purchase failed: {}: {}", result.productId, result.reason);
            if (onFailed) onFailed(result);
            return;
        case PurchaseOutcome::Success:
            break;
    }
    // The amount to grant comes from the present settings, not from the store's result.
    const ProductSetting* product = GameSettings::Of(engine_).shop.Product(result.productId);
    if (!product) {
        // Not acknowledged: the store keeps it until a catalogue that knows it grants it.
        log::Error("The store delivered purchase {} of \"{}\", which the catalogue lacks",
                   result.transactionId, result.productId);
        return;
    }
    switch (GrantPurchase(engine_, result.transactionId, result.productId, product->kelpBucks)) {
        case GrantOutcome::AlreadyGranted:
            log::Info("Purchase {} was granted before; acknowledged again", result.transactionId);
            // onGranted is not called here, because the balance did not change this time.
            store_.Acknowledge(result.transactionId);
            return;
        case GrantOutcome::LimitReached:
            log::Warn("Purchase {} of {} KELP Bucks would pass the largest balance; kept for later",
                      result.transactionId, product->kelpBucks);
            if (onLimitReached) onLimitReached(result);
            return;
        // GrantPurchase may have logged the reason already; no balance was written, so nothing is
        // acknowledged.
        case GrantOutcome::Failed:
            if (onFailed) onFailed(result);
            return;
        case GrantOutcome::Granted:
            break;
    }
    log::Info("Purchase {} granted: {} KELP Bucks{}", result.transactionId, product->kelpBucks,
              result.redelivered ? " (from an earlier run)" : "");
    // Must follow the grant: if the run ends between the two, the ledger entry turns a later
    // delivery into AlreadyGranted instead of a second payment.
    store_.Acknowledge(result.transactionId);
    if (onGranted) onGranted(product->kelpBucks);
}

}  // namespace kelp
