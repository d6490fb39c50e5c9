#pragma once
// Full-screen and rewarded advertising.
#include "platform/hosted_service.h"

namespace kelp {

class AdService : public HostedService {
  public:
    /// One finished play counted toward the next interstitial.
    virtual void CountFinishedPlay() = 0;
};

}  // namespace kelp
