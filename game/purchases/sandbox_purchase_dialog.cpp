/*
 * Puts the sandbox store's question on a panel and hands the player's choice back through a
 * callback. The dialog attaches itself to the store on waking. Each question then leaves a pending
 * answer that Confirm or Cancel takes out and calls once, and destruction drops the answer before
 * detaching.
 */
#include "game/purchases/sandbox_purchase_dialog.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/ui/widgets.h"
#include "game/flow/game_context.h"
#include "game/flow/game_settings.h"

namespace kelp {

void SandboxPurchaseDialog::Awake() {
    if (GameObject* p = panel.get()) p->SetActive(false);
    store_ = Services(engine()).purchases;
    store_->AttachDialog(this);
}

void SandboxPurchaseDialog::OnDestroy() {
    // The store counts a question it can no longer have answered as cancelled.
    answer_ = nullptr;
    // Null when Awake has not run; then there is nothing to detach from.
    if (store_) store_->DetachDialog(this);
    store_.reset();
}

void SandboxPurchaseDialog::AskToConfirm(const std::string& productId,
                                         std::function<void(bool)> answer) {
    answer_ = std::move(answer);
    if (UIText* q = question.get()) {
        // An id the shop settings do not list is shown as it stands, so the question can still be
        // answered.
        const ProductSetting* p = GameSettings::Of(engine()).shop.Product(productId);
        q->text = p ? fmt::format("Buy {} KELP Bucks?", p->kelpBucks)
                    : fmt::format("Buy \"{}\"?", productId);
    }
    if (GameObject* p = panel.get()) p->SetActive(true);
}

void SandboxPurchaseDialog::Confirm() {
    Answer(true);
}

void SandboxPurchaseDialog::Cancel() {
    Answer(false);
}

void SandboxPurchaseDialog::Answer(bool confirmed) {
    // Hidden before the answer is called: a question asked from inside it shows the panel again,
    // and hiding afterwards would cover that one.
    if (GameObject* p = panel.get()) p->SetActive(false);
    // Taken out first: the store may ask again from inside the answer.
    std::function<void(bool)> answer = std::move(answer_);
    answer_ = nullptr;
    if (answer) answer(confirmed);
}

void SandboxPurchaseDialog::Register(Registry& r) {
    r.Register<SandboxPurchaseDialog>("SandboxPurchaseDialog")
        .field("panel", &SandboxPurchaseDialog::panel)
        .field("question", &SandboxPurchaseDialog::question)
        .op("Confirm", &SandboxPurchaseDialog::Confirm)
        .op("Cancel", &SandboxPurchaseDialog::Cancel);
}

}  // namespace kelp
