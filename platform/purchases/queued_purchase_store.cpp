/*
 * Holds the listener, the catalogue and the start state for the stores derived from it, and turns
 * what they report into queued callbacks. A derived Initialize calls Begin, then either calls Fail
 * or sets Ready itself; its Buy goes through CheckBuy first. Events enter one vector through Post,
 * are moved to a second by one Poll and run in the next.
 */
#include "platform/purchases/queued_purchase_store.h"

namespace kelp {

const char* PurchaseOutcomeName(PurchaseOutcome outcome) {
    switch (outcome) {
        case PurchaseOutcome::Success:
            return "success";
        case PurchaseOutcome::Cancelled:
            return "cancelled";
        case PurchaseOutcome::Failed:
            return "failed";
        case PurchaseOutcome::Pending:
            return "pending";
    }
    return "unknown";
}

void QueuedPurchaseStore::Stop() {
    listener_ = nullptr;
    incoming_.clear();
    due_.clear();
    // A failed start stays visible after Stop, so CheckBuy can still give its reason until Begin
    // clears it.
    if (state_ != State::InitFailed) state_ = State::NotStarted;
}

void QueuedPurchaseStore::Poll() {
    // An event posted before Poll 1 moves to due_ there and runs in Poll 2. Both vectors are
    // settled before the first callback runs, so what a listener triggers from inside one lands in
    // incoming_ and cannot grow the list being walked.
    std::vector<Event> now = std::move(due_);
    due_ = std::move(incoming_);
    incoming_.clear();
    for (Event& e : now) {
        // A listener detached by an earlier event hears nothing more.
        if (!listener_) break;
        e(*listener_);
    }
}

void QueuedPurchaseStore::Post(Event event) {
    incoming_.push_back(std::move(event));
}

void QueuedPurchaseStore::PostResult(PurchaseResult result) {
    Post([result = std::move(result)](PurchaseListener& l) { l.OnPurchase(result); });
}

void QueuedPurchaseStore::Begin(std::vector<PurchaseProduct> catalogue,
                                PurchaseListener* listener) {
    // Each start (a menu scene loaded again) begins afresh: what the last listener was not
    // told is told again from what the store keeps.
    listener_ = listener;
    incoming_.clear();
    due_.clear();
    catalogue_ = std::move(catalogue);
    initFailure_.clear();
    state_ = State::Starting;
}

void QueuedPurchaseStore::Fail(std::string reason) {
    state_ = State::InitFailed;
    // Copied here because the lambda below takes the string by move.
    initFailure_ = reason;
    Post([reason = std::move(reason)](PurchaseListener& l) { l.OnInitializeFailed(reason); });
}

bool QueuedPurchaseStore::InCatalogue(const std::string& productId) const {
    for (const PurchaseProduct& p : catalogue_)
        if (p.id == productId) return true;
    return false;
}

bool QueuedPurchaseStore::CheckBuy(const std::string& productId) {
    std::string reason;
    if (state_ != State::Ready)
        reason = state_ == State::InitFailed ? "the store did not start: " + initFailure_
                                             : std::string("the store is not ready");
    else if (!InCatalogue(productId))
        reason = "no product \"" + productId + "\" in the catalogue";
    if (reason.empty()) return true;
    PurchaseResult r;
    r.outcome = PurchaseOutcome::Failed;
    r.productId = productId;
    r.reason = std::move(reason);
    PostResult(std::move(r));
    return false;
}

}  // namespace kelp
