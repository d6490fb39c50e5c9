#pragma once
// The player's account: who is signed in.
#include <string>

#include "platform/hosted_service.h"

namespace kelp {

class AccountService : public HostedService {
  public:
    /// The signed-in user's id; empty when nobody is signed in.
    virtual std::string CurrentUserId() const = 0;
};

}  // namespace kelp
