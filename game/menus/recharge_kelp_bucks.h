#pragma once
// The top-up: one button per product of the catalogue asks the store (the sandbox by default)
// through MyIAPManager; a paid purchase is granted once and shown, a cancelled or failed one
// shown as such, a waiting one said. A product whose KELP Bucks would pass the largest
// balance is refused before the store is asked.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class IProgressSaver;
class MyIAPManager;
class UIText;

class RechargeKelpBucks : public Component {
  public:
    IProgressSaver* authManager = nullptr;
    /// Where "Purchase pending..." shows while the store waits; optional.
    Ref<UIText> statusText;

    RechargeKelpBucks();
    RechargeKelpBucks(const RechargeKelpBucks& o);
    ~RechargeKelpBucks() override;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    /// Adds KELP Bucks (refused, with the notice, past the largest balance) and saves online.
    void AddKelpBucks(int amountToAdd);
    /// A product button: buys `productId` of the catalogue.
    void Buy(const std::string& productId);

    MyIAPManager* store() const { return iap_.get(); }

    static void Register(Registry& r);

  private:
    void Status(const std::string& text);
    std::unique_ptr<MyIAPManager> iap_;
};

}  // namespace kelp
