#pragma once
// What the in-process stores share: the state, the catalogue, the listener, and a queue that
// hands each event to the listener at the second Poll after it was posted, so that nothing
// asked in a frame is answered in that frame.
#include <functional>
#include <string>
#include <vector>

#include "platform/purchase_service.h"

namespace kelp {

class QueuedPurchaseStore : public PurchaseService {
  public:
    State state() const override { return state_; }
    std::string initFailure() const override { return initFailure_; }
    void Stop() override;
    void Poll() override;

  protected:
    using Event = std::function<void(PurchaseListener&)>;
    /// Delivered at a later Poll, in the order posted.
    void Post(Event event);
    void PostResult(PurchaseResult result);
    /// Takes the catalogue and the listener, forgetting what was still to be told.
    void Begin(std::vector<PurchaseProduct> catalogue, PurchaseListener* listener);
    void Fail(std::string reason);
    bool InCatalogue(const std::string& productId) const;
    /// A failed result for `productId`, posted; the shared refusals of Buy (not ready, unknown
    /// product). True when Buy may go on.
    bool CheckBuy(const std::string& productId);

    State state_ = State::NotStarted;
    std::string initFailure_;
    PurchaseListener* listener_ = nullptr;
    std::vector<PurchaseProduct> catalogue_;

  private:
    std::vector<Event> incoming_;  // posted since the last Poll
    std::vector<Event> due_;       // delivered at the next Poll
};

}  // namespace kelp
