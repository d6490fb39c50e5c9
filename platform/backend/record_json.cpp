/*
 * Converts record items to JSON and reads the server's record and save answers back, with defaults
 * for missing fields.
 */
#include "platform/backend/record_json.h"

#include <climits>

namespace kelp {

nlohmann::json ItemsToJson(const std::vector<RecordItem>& items) {
    // An empty list gives {} rather than null; a repeated key keeps its last value.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : items) {
        if (const auto* i = std::get_if<int32_t>(&value))
            out[key] = *i;
        else
            out[key] = std::get<std::string>(value);
    }
    return out;
}

RecordSnapshot SnapshotFromJson(const nlohmann::json& answer) {
    RecordSnapshot s;
    s.exists = true;
    s.revision = answer.value("revision", int64_t{0});
    const auto record = answer.find("record");
    // An answer without a record object still counts as existing, with no items.
    if (record == answer.end() || !record->is_object()) return s;
    for (const auto& [key, value] : record->items()) {
        if (value.is_number_integer()) {
            const auto n = value.get<int64_t>();
            // 2147483647 stays an integer, while 2147483648 falls through and is kept as the text
            // "2147483648".
            if (n >= INT32_MIN && n <= INT32_MAX) {
                s.items.emplace_back(key, static_cast<int32_t>(n));
                continue;
            }
        }
        // Other types are kept as JSON text, so true becomes "true".
        if (value.is_string())
            s.items.emplace_back(key, value.get<std::string>());
        else
            s.items.emplace_back(key, value.dump());
    }
    return s;
}

RecordSaveOutcome SaveOutcomeFromJson(const nlohmann::json& answer) {
    RecordSaveOutcome o;
    o.revision = answer.value("revision", int64_t{0});
    // An answer with only a revision counts as applied without conflict.
    o.applied = answer.value("applied", true);
    o.conflict = answer.value("conflict", false);
    return o;
}

}  // namespace kelp
