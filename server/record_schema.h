#pragma once
// The items a progress record may hold, their types and the values each accepts. Values are
// kept as text: an integer item as its decimal form.
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelp::server {

enum class ItemType {
    Int32,         // a JSON integer from -2147483648 to 2147483647
    DisplayName,   // 1 to 64 characters
    Digits,        // up to 64 decimal digits
    ClaimTime,     // "0" or a date-time
    CreationTime,  // "" or a date-time
};

struct RecordKey {
    std::string_view name;
    ItemType type;
};

/// The fifteen keys, in the order the game writes them.
std::span<const RecordKey> RecordKeys();

/// The key named `name`; nullopt for any other text.
std::optional<RecordKey> FindRecordKey(std::string_view name);

/// The stored text of `value` for `key`; throws ApiError (WrongType, OutOfRange) naming the key
/// and the rule.
std::string ValidateItem(const RecordKey& key, const nlohmann::json& value);

/// The JSON value of a stored text: a number for integer items, the text otherwise.
nlohmann::json ItemJson(const RecordKey& key, const std::string& stored);

/// Whether `text` is a date-time as the game writes them (ISO 8601 with the UTC offset).
bool IsDateTime(std::string_view text);

}  // namespace kelp::server
