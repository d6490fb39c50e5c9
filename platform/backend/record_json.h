#pragma once
// The record as the service's JSON holds it, both ways.
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/progress_record.h"

namespace kelp {

/// {key: value, ...}
nlohmann::json ItemsToJson(const std::vector<RecordItem>& items);
/// From {"revision", "record": {...}}: integers that fit 32 bits stay integers, texts stay
/// texts, anything else is kept as its JSON text (and is then refused by the game's check).
RecordSnapshot SnapshotFromJson(const nlohmann::json& answer);
/// From {"revision", "applied"?, "conflict"?}.
RecordSaveOutcome SaveOutcomeFromJson(const nlohmann::json& answer);

}  // namespace kelp
