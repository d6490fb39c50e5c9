#pragma once
// Opens a web address in the player's browser.
#include "platform/hosted_service.h"

namespace kelp {

class UrlOpener : public HostedService {};

}  // namespace kelp
