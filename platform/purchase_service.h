#pragma once
// The in-app store that sells KELP Bucks. The game starts it with its catalogue and a
// listener, asks it to buy, and acknowledges each successful purchase once it has granted
// it; a store hands every successful purchase that was never acknowledged to the listener
// again when it starts (a crash between payment and grant loses nothing). Everything the
// store reports reaches the listener inside Poll, on the thread that polls (the game's main
// thread, once a frame), and never in the frame that asked.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/hosted_service.h"

namespace kelp {

/// One product of the catalogue: the game's id and its id in each named store.
struct PurchaseProduct {
    std::string id;
    bool consumable = true;
    std::map<std::string, std::string> storeIds;  // "GooglePlay" -> "100_gold_coins_google"
};

enum class PurchaseOutcome {
    Success,    // paid: grant it, then Acknowledge(transactionId)
    Cancelled,  // the player said no
    Failed,     // the store could not take the payment (reason says why)
    Pending,    // waiting for the store (a parent's approval, a slow payment); one of the
                // others follows for the same transaction
};

/// "success", "cancelled", "failed", "pending".
const char* PurchaseOutcomeName(PurchaseOutcome outcome);

struct PurchaseResult {
    PurchaseOutcome outcome = PurchaseOutcome::Failed;
    std::string productId;
    std::string transactionId;  // set for Success and Pending, and for what follows Pending
    std::string reason;         // why it failed
    bool redelivered = false;   // a success from an earlier run, never acknowledged
};

class PurchaseListener {
  public:
    virtual ~PurchaseListener() = default;
    virtual void OnInitialized() = 0;
    virtual void OnInitializeFailed(const std::string& reason) = 0;
    virtual void OnPurchase(const PurchaseResult& result) = 0;
};

/// What a store that asks the player inside the game window (the sandbox) asks through: the
/// game shows a dialog and answers once.
class PurchaseDialog {
  public:
    virtual ~PurchaseDialog() = default;
    /// Asks whether to buy `productId`; `answer(true)` confirms, `answer(false)` cancels.
    /// Called again only after the previous question was answered.
    virtual void AskToConfirm(const std::string& productId, std::function<void(bool)> answer) = 0;
};

class PurchaseService : public HostedService {
  public:
    enum class State { NotStarted, Starting, Ready, InitFailed };

    /// Starts the store with the catalogue; the listener hears OnInitialized or
    /// OnInitializeFailed at a later Poll, then the redelivered purchases. A store is started
    /// once; the listener must outlive it or be detached with Stop.
    virtual void Initialize(std::vector<PurchaseProduct> catalogue, PurchaseListener* listener) = 0;
    /// Detaches the listener; what the store still has to tell waits for the next Initialize.
    virtual void Stop() = 0;
    virtual State state() const = 0;
    /// Why the start failed (InitFailed); empty otherwise.
    virtual std::string initFailure() const = 0;
    /// Asks to buy one product of the catalogue. The result comes at a later Poll.
    virtual void Buy(const std::string& productId) = 0;
    /// Tells the store that a successful purchase was granted: it is not redelivered again.
    virtual void Acknowledge(const std::string& transactionId) = 0;
    /// Hands what happened since the last call to the listener.
    virtual void Poll() = 0;
    /// The game's dialog, for stores that ask the player in the game window; others ignore it.
    /// Null detaches it.
    virtual void AttachDialog(PurchaseDialog* /*dialog*/) {}
    /// Detaches `dialog` if it is the one attached (a dialog going away leaves a newer one be).
    virtual void DetachDialog(PurchaseDialog* /*dialog*/) {}
};

}  // namespace kelp
