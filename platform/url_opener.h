#pragma once
// Opens a web address in the player's browser.
#include <string>

#include "platform/hosted_service.h"

namespace kelp {

class UrlOpener : public HostedService {
  public:
    /// Hands `url` to the browser; false when nothing could be started.
    virtual bool Open(std::string url) = 0;
};

}  // namespace kelp
