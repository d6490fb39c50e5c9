#pragma once
// The progress record as the local store holds it, both ways: the fourteen items a save
// writes, the store writes a loaded record makes (refused as a whole when any item is
// missing, of the wrong type or out of range), and the new player's defaults.
#include <string>
#include <vector>

#include "engine/store/key_value_store.h"
#include "platform/progress_record.h"

namespace kelp {

class GlobalValue;

/// One digit per shop item, characters then weapons then skills: '1' for a flag of exactly
/// 1, '0' for anything else (a missing key, 0, or a stray value that a digit cannot hold).
std::string UnlockedItemsFromStore(KeyValueStore& store, const GlobalValue& values);

/// The fourteen record items, in the order they are written, read from the store now.
std::vector<RecordItem> RecordItemsFromStore(KeyValueStore& store, const GlobalValue& values);

struct DecodedRecord {
    std::vector<StoreChange> writes;
    /// The "rewardAdsClaimed" item: "0" or a date-time.
    std::string rewardAdsClaimed;
};

/// The store writes that a loaded record makes, in the order the load stores them; empty
/// with `problem` (naming the item) when the record is refused.
bool DecodeRecord(const std::vector<RecordItem>& items, const GlobalValue& values,
                  DecodedRecord& out, std::string& problem);

/// The new player's values, in their order; `now` is the creation date-time text.
std::vector<StoreChange> NewPlayerDefaults(const GlobalValue& values, const std::string& now);

}  // namespace kelp
