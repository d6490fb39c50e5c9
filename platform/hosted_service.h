#pragma once
// What every hosted-service slot holds: an implementation that says which kind it is.
#include <string_view>

namespace kelp {

class HostedService {
  public:
    virtual ~HostedService() = default;
    /// "embedded" (in-process, the default), "http" (talks to the server), or a test's name.
    virtual std::string_view kind() const = 0;
};

}  // namespace kelp
