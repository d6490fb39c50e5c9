#pragma once
// A store for tests: each purchase plays the next scripted list of outcomes (one outcome per
// later Poll, so "pending, then success" arrives in two steps), and what the game
// acknowledges is recorded. The unacknowledged successes stay with the object, so a second
// game started on the same store sees them redelivered, as after a restart.
#include <deque>
#include <string>
#include <vector>

#include "platform/purchases/queued_purchase_store.h"

namespace kelp {

class ScriptedStore final : public QueuedPurchaseStore {
  public:
    std::string_view kind() const override { return "scripted"; }

    void Initialize(std::vector<PurchaseProduct> catalogue, PurchaseListener* listener) override;
    void Buy(const std::string& productId) override;
    void Acknowledge(const std::string& transactionId) override;

    struct Step {
        PurchaseOutcome outcome = PurchaseOutcome::Success;
        std::string reason;  // for Failed
    };
    /// One entry per Buy, in order; a Buy with none left fails.
    std::deque<std::vector<Step>> script;
    /// Non-empty: Initialize fails with this reason.
    std::string failInitializeWith;
    struct Unacknowledged {
        std::string transactionId;
        std::string productId;
    };
    std::vector<Unacknowledged> unacknowledged;
    std::vector<std::string> bought;        // product ids, in the order asked
    std::vector<std::string> acknowledged;  // transaction ids, in the order acknowledged
    std::vector<PurchaseProduct> catalogue() const { return catalogue_; }

  private:
    void Play(std::string productId, std::string transactionId, std::vector<Step> steps,
              std::size_t next);
    int transactions_ = 0;
};

}  // namespace kelp
