/*
 * Answers purchases from a prepared script and records what the game asks and acknowledges. Buy
 * takes the front list of steps and gives it to Play, which queues one step; when that event runs,
 * it queues the next step before telling the listener. Delivered successes go into unacknowledged,
 * from which a later Initialize hands them out again.
 */
#include "platform/purchases/scripted_store.h"

namespace kelp {

void ScriptedStore::Initialize(std::vector<PurchaseProduct> catalogue, PurchaseListener* listener) {
    Begin(std::move(catalogue), listener);
    if (!failInitializeWith.empty()) {
        Fail(failInitializeWith);
        return;
    }
    state_ = State::Ready;
    Post([](PurchaseListener& l) { l.OnInitialized(); });
    for (const Unacknowledged& u : unacknowledged) {
        PurchaseResult r;
        r.outcome = PurchaseOutcome::Success;
        r.productId = u.productId;
        r.transactionId = u.transactionId;
        r.redelivered = true;
        PostResult(std::move(r));
    }
}

void ScriptedStore::Buy(const std::string& productId) {
    // Recorded before the check, so refused requests appear too; a refused one uses up no script
    // entry.
    bought.push_back(productId);
    if (!CheckBuy(productId)) return;
    if (script.empty()) {
        PurchaseResult r;
        r.outcome = PurchaseOutcome::Failed;
        r.productId = productId;
        r.reason = "no scripted outcome left";
        PostResult(std::move(r));
        return;
    }
    std::vector<Step> steps = std::move(script.front());
    script.pop_front();
    Play(productId, "scripted-" + std::to_string(++transactions_), std::move(steps), 0);
}

// With the steps pending and success and a Buy before Poll 1, pending arrives in Poll 2 and
// success in Poll 4, since each step passes through both queues.
void ScriptedStore::Play(std::string productId, std::string transactionId, std::vector<Step> steps,
                         std::size_t next) {
    if (next >= steps.size()) return;
    Post([this, productId, transactionId, steps, next](PurchaseListener& l) {
        const Step& step = steps[next];
        PurchaseResult r;
        r.outcome = step.outcome;
        r.productId = productId;
        r.reason = step.reason;
        if (step.outcome == PurchaseOutcome::Success || step.outcome == PurchaseOutcome::Pending)
            r.transactionId = transactionId;
        // Added before OnPurchase runs, so a listener that acknowledges inside the callback finds
        // the entry to remove.
        if (step.outcome == PurchaseOutcome::Success)
            unacknowledged.push_back({transactionId, productId});
        // The next step waits for a later Poll, as a store's answer after "pending" would.
        Play(productId, transactionId, steps, next + 1);
        l.OnPurchase(r);
    });
}

void ScriptedStore::Acknowledge(const std::string& transactionId) {
    // Every id is logged, even one that matches no entry below.
    acknowledged.push_back(transactionId);
    for (auto it = unacknowledged.begin(); it != unacknowledged.end(); ++it) {
        if (it->transactionId == transactionId) {
            unacknowledged.erase(it);
            return;
        }
    }
}

}  // namespace kelp
