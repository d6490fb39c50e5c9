#pragma once
// A web opener for tests: it refuses what the real one refuses and records what it would open.
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace kelp::testing {

class RecordingUrlOpener final : public UrlOpener {
  public:
    std::string_view kind() const override { return "recording"; }
    bool Open(const std::string& address, std::string& error) override {
        error = CheckWebAddress(address);
        if (!error.empty()) {
            refused.push_back(address);
            return false;
        }
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
    std::vector<std::string> refused;
};

}  // namespace kelp::testing
