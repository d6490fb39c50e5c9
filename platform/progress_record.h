#pragma once
// The online copy of a player's progress: the items the game writes from its local store,
// read back after a sign-in. Operations run off the main thread and post their outcome to
// the caller's completion queue.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/account_service.h"
#include "platform/hosted_service.h"

namespace kelp {

using RecordValue = std::variant<int32_t, std::string>;
/// One record item: its key and an integer or text value.
using RecordItem = std::pair<std::string, RecordValue>;

struct RecordSnapshot {
    /// False when the user has no record yet.
    bool exists = false;
    int64_t revision = 0;
    /// As the service holds them (an item may be missing or of an unexpected type).
    std::vector<RecordItem> items;
};

struct RecordSave {
    std::vector<RecordItem> items;
    /// Numbers the saves of one signed-in session, from 1: the service applies a save only
    /// when its number is above every number it applied before in that session, so a save
    /// that arrives late never overwrites a newer one.
    int64_t sequence = 0;
    /// Apply only if the record is still at this revision; otherwise the record keeps its
    /// values and the refused ones are kept as earlier versions of their items.
    std::optional<int64_t> ifRevision;
};

struct RecordSaveOutcome {
    int64_t revision = 0;
    /// False when a newer save of the session was applied first, or on a conflict.
    bool applied = true;
    /// The record had moved past `ifRevision`.
    bool conflict = false;
};

/// What a failed record operation's code means for the saves still owed to the record.
inline bool IsRefusalCode(int code) {
    // The service looked at the save and said no (shape, keys, values): sending it again
    // changes nothing. Anything else (no answer, storage busy, session lapsed) may pass later.
    return code >= 100 && code < 120;
}

class ProgressRecord : public HostedService {
  public:
    /// The record of `uid`, who must be the signed-in user.
    virtual AsyncResult<RecordSnapshot> Load(const Completions& done, std::string uid) = 0;
    /// Writes every item of `save` to the record of `uid` in one revision.
    virtual AsyncResult<RecordSaveOutcome> Save(const Completions& done, std::string uid,
                                                RecordSave save) = 0;
};

}  // namespace kelp
