#pragma once
// The store the game runs on without a real one: every purchase is asked in the game's own
// dialog ("Confirm" pays, "Cancel" does not) and costs nothing. It behaves as a real store
// does where the game can go wrong: a confirmed purchase is kept as unacknowledged in a small
// file until the game acknowledges it, and handed over again at every start until then.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/purchases/queued_purchase_store.h"

namespace kelp {

class SandboxStore final : public QueuedPurchaseStore {
  public:
    /// `file` keeps the unacknowledged purchases between runs; empty: kept in memory only.
    explicit SandboxStore(std::string file = {});
    std::string_view kind() const override { return "sandbox"; }

    void Initialize(std::vector<PurchaseProduct> catalogue, PurchaseListener* listener) override;
    void Buy(const std::string& productId) override;
    void Acknowledge(const std::string& transactionId) override;
    void AttachDialog(PurchaseDialog* dialog) override;
    void DetachDialog(PurchaseDialog* dialog) override {
        if (dialog == dialog_) AttachDialog(nullptr);
    }

    struct Unacknowledged {
        std::string transactionId;
        std::string productId;
    };
    const std::vector<Unacknowledged>& unacknowledged() const { return unacknowledged_; }
    /// Why the last write of the file failed; empty when it landed.
    const std::string& fileProblem() const { return fileProblem_; }

    /// Reads a file of unacknowledged purchases; false with `error` when it cannot be used.
    static bool ReadFile(const std::string& path, std::vector<Unacknowledged>& out,
                         std::string& error);
    /// Writes the file whole through a temporary one; false with `error`.
    static bool WriteFile(const std::string& path, const std::vector<Unacknowledged>& list,
                          std::string& error);

  private:
    void Answer(uint64_t question, const std::string& productId, bool confirmed);
    std::string NewTransactionId();

    std::string file_;
    std::string fileProblem_;
    std::vector<Unacknowledged> unacknowledged_;
    PurchaseDialog* dialog_ = nullptr;
    uint64_t asking_ = 0;  // the question waiting for an answer; 0: none
    std::string askingProduct_;
    uint64_t questions_ = 0;
};

}  // namespace kelp
