#pragma once
// Opens a web address in the player's browser.
#include <string>
#include <string_view>

#include "platform/hosted_service.h"

namespace kelp {

class UrlOpener : public HostedService {
  public:
    /// Hands `address` to the browser. False, with `error`, when the address is refused (only
    /// http and https addresses are opened) or the browser cannot be started.
    virtual bool Open(const std::string& address, std::string& error) = 0;
};

}  // namespace kelp
