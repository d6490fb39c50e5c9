#pragma once
// The online copy of a player's progress: the items the game writes from its local store.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/hosted_service.h"

namespace kelp {

/// One record item: its key and an integer or text value.
using RecordItem = std::pair<std::string, std::variant<int32_t, std::string>>;

class ProgressRecord : public HostedService {
  public:
    /// Writes these items of the signed-in user's record without waiting for the result.
    virtual void Save(std::vector<RecordItem> items) = 0;
};

}  // namespace kelp
