#pragma once
// The dialog in which the sandbox store asks the player: "Buy ... ?" with Confirm and Cancel,
// a panel of the game window like the others. Stores with dialogs of their own never ask it.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "platform/purchase_service.h"

namespace kelp {

class UIText;

class SandboxPurchaseDialog : public Component, public PurchaseDialog {
  public:
    Ref<GameObject> panel;  // shown while a question waits
    Ref<UIText> question;

    void Awake() override;
    void OnDestroy() override;

    void AskToConfirm(const std::string& productId, std::function<void(bool)> answer) override;
    /// The dialog's two buttons.
    void Confirm();
    void Cancel();
    bool asking() const { return static_cast<bool>(answer_); }

    static void Register(Registry& r);

  private:
    void Answer(bool confirmed);
    std::function<void(bool)> answer_;
    std::shared_ptr<PurchaseService> store_;  // the one it is attached to
};

}  // namespace kelp
