#pragma once
// The game's side of the in-app store: the catalogue from the settings, the store started with
// it, and every successful purchase granted once (ledger and balance together) and only then
// acknowledged. A plain object: the component that owns it polls it once a frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/purchase_service.h"

namespace kelp {

class Engine;

class MyIAPManager final : public PurchaseListener {
  public:
    /// Builds the catalogue from the settings' purchases.products and starts `store`.
    MyIAPManager(Engine& engine, std::shared_ptr<PurchaseService> store);
    ~MyIAPManager() override;
    MyIAPManager(const MyIAPManager&) = delete;
    MyIAPManager& operator=(const MyIAPManager&) = delete;

    /// Hands what the store has to tell to this manager (once a frame, on the main thread).
    void Poll();

    enum class BuyRefusal {
        None,            // asked; the result comes later
        UnknownProduct,  // not in the catalogue (logged)
        LimitReached,    // the product's KELP Bucks would pass the largest balance
    };
    /// Asks the store for one product, after checking that its KELP Bucks still fit.
    BuyRefusal Buy(const std::string& productId);

    bool ready() const { return ready_; }

    // What the menus hear: a purchase granted (its KELP Bucks), one that failed or was
    // cancelled, one waiting for the store, one that cannot be granted because the balance
    // would pass the largest count (kept by the store for a later start).
    std::function<void(int32_t amount)> onGranted;
    std::function<void(const PurchaseResult&)> onFailed;
    std::function<void(const PurchaseResult&)> onPending;
    std::function<void(const PurchaseResult&)> onLimitReached;

    void OnInitialized() override;
    void OnInitializeFailed(const std::string& reason) override;
    void OnPurchase(const PurchaseResult& result) override;

  private:
    Engine& engine_;
    std::shared_ptr<PurchaseService> keep_;  // the store outlives its listener
    PurchaseService& store_;
    bool ready_ = false;
};

}  // namespace kelp
