#pragma once
// The in-process implementations that a game runs on when no server is configured. Until the
// services themselves arrive they keep what is asked of them in memory: nobody is signed in,
// record saves are only kept and counted. The ads are the game's own (platform/ads/house_ads.h).
#include <string>
#include <vector>

#include "platform/hosted_services.h"

namespace kelp {

class EmbeddedAccounts final : public AccountService {
  public:
    std::string_view kind() const override { return "embedded"; }
    std::string CurrentUserId() const override { return {}; }
};

class EmbeddedRecord final : public ProgressRecord {
  public:
    std::string_view kind() const override { return "embedded"; }
    void Save(std::vector<RecordItem> items) override {
        ++saves;
        lastSaved = std::move(items);
    }
    int saves = 0;
    std::vector<RecordItem> lastSaved;
};

template <class Interface>
class EmbeddedSlot final : public Interface {
  public:
    std::string_view kind() const override { return "embedded"; }
};

}  // namespace kelp
