#pragma once
// The in-app store that sells KELP Bucks.
#include "platform/hosted_service.h"

namespace kelp {

class PurchaseService : public HostedService {};

}  // namespace kelp
