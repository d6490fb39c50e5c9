/*
 * Holds the table of record keys and turns JSON values into stored text and back by the type the
 * table gives each key. A name is looked up with FindRecordKey, the key found goes with the value
 * to ValidateItem, and ItemJson later makes JSON of the stored text. A refused value leaves as an
 * ApiError thrown by Refuse, so a text that ValidateItem returns has passed its rule.
 */
#include "server/record_schema.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <limits>

#include "platform/clock.h"
#include "server/api_error.h"
#include "server/request_json.h"

namespace kelp::server {
namespace {

using json = nlohmann::json;

// The array size has to match the rows: more rows do not compile, and fewer would leave entries
// with an empty name, which FindRecordKey("") would then find.
constexpr std::array<RecordKey, 15> kKeys = {{
    {"username", ItemType::DisplayName},
    {"coins", ItemType::Int32},
    {"kelpbucks", ItemType::Int32},
    {"skillshots", ItemType::Int32},
    {"lives", ItemType::Int32},
    {"points", ItemType::Int32},
    {"worldUnlocked1", ItemType::Int32},
    {"worldUnlocked2", ItemType::Int32},
    {"worldUnlocked3", ItemType::Int32},
    {"chosenCharID", ItemType::Int32},
    {"chosenWeaponID", ItemType::Int32},
    {"chosenSkillID", ItemType::Int32},
    {"unlockedItems", ItemType::Digits},
    {"rewardAdsClaimed", ItemType::ClaimTime},
    {"dateAccCreated", ItemType::CreationTime},
}};

// Both limits are also spelled out in the messages of ValidateItem, so change them together.
constexpr std::size_t kMaxDigits = 64;
constexpr std::size_t kMaxNameCharacters = 64;

// Being noreturn lets the cases of ValidateItem end in a call to it without falling into the next
// case.
[[noreturn]] void Refuse(ErrorCode code, const RecordKey& key, std::string_view rule) {
    throw ApiError(code, fmt::format("{}: {}", key.name, rule));
}

// The reference points into `value`, which has to outlive it; ValidateItem returns a copy.
const std::string& TextOf(const RecordKey& key, const json& value, std::string_view rule) {
    if (!value.is_string()) {
        Refuse(ErrorCode::WrongType, key,
               fmt::format("expected {}, got {}", rule, JsonTypeName(value)));
    }
    return value.get_ref<const std::string&>();
}

}  // namespace

std::span<const RecordKey> RecordKeys() {
    return kKeys;
}

std::optional<RecordKey> FindRecordKey(std::string_view name) {
    for (const RecordKey& k : kKeys) {
        if (k.name == name) return k;
    }
    return std::nullopt;
}

// Only tells whether the text parses; ValidateItem stores the text as it came, not a normalized
// form.
bool IsDateTime(std::string_view text) {
    return kelp::ParseIso8601(text).has_value();
}

std::string ValidateItem(const RecordKey& key, const json& value) {
    switch (key.type) {
        case ItemType::Int32: {
            constexpr std::string_view rule = "an integer from -2147483648 to 2147483647";
            // is_number_integer is also true for unsigned numbers, and the parser stores
            // non-negative integers as unsigned. Signed and unsigned are therefore read apart:
            // 3000000000 takes the second branch and is refused there, -5 takes this one and is
            // stored as "-5".
            if (value.is_number_integer() && !value.is_number_unsigned()) {
                const int64_t v = value.get<int64_t>();
                if (v >= std::numeric_limits<int32_t>::min() &&
                    v <= std::numeric_limits<int32_t>::max()) {
                    return std::to_string(v);
                }
                Refuse(ErrorCode::OutOfRange, key, fmt::format("{} is not {}", v, rule));
            }
            if (value.is_number_unsigned()) {
                const uint64_t v = value.get<uint64_t>();
                if (v <= uint64_t(std::numeric_limits<int32_t>::max())) return std::to_string(v);
                Refuse(ErrorCode::OutOfRange, key, fmt::format("{} is not {}", v, rule));
            }
            // A number with a fraction or exponent, even 1.0, counts as out of range rather than
            // as a wrong type.
            if (value.is_number_float()) {
                Refuse(ErrorCode::OutOfRange, key, fmt::format("{} is not {}", value.dump(), rule));
            }
            Refuse(ErrorCode::WrongType, key,
                   fmt::format("expected {}, got {}", rule, JsonTypeName(value)));
        }
        case ItemType::DisplayName: {
            const std::string& s = TextOf(key, value, "a text of 1 to 64 characters");
            // Counts code points, not bytes: 64 letters of two bytes each make 128 bytes and still
            // pass.
            const std::size_t n = CountCharacters(s);
            if (n < 1 || n > kMaxNameCharacters) {
                Refuse(ErrorCode::OutOfRange, key,
                       fmt::format("{} characters; expected 1 to 64", n));
            }
            return s;
        }
        case ItemType::Digits: {
            const std::string& s = TextOf(key, value, "a text of up to 64 digits");
            if (s.size() > kMaxDigits) {
                Refuse(ErrorCode::OutOfRange, key,
                       fmt::format("{} characters; expected up to 64 digits", CountCharacters(s)));
            }
            // An empty text passes, since there is no character to refuse.
            for (char c : s) {
                if (c < '0' || c > '9') {
                    Refuse(ErrorCode::OutOfRange, key, "holds a character that is not a digit");
                }
            }
            return s;
        }
        case ItemType::ClaimTime: {
            const std::string& s = TextOf(key, value, "\"0\" or a date-time");
            if (s == "0" || IsDateTime(s)) return s;
            Refuse(ErrorCode::OutOfRange, key,
                   fmt::format("\"{}\" is neither \"0\" nor a date-time such as "
                               "2026-03-01T14:05:09.1234567+01:00",
                               Quoted(s)));
        }
        case ItemType::CreationTime: {
            const std::string& s = TextOf(key, value, "\"\" or a date-time");
            if (s.empty() || IsDateTime(s)) return s;
            Refuse(ErrorCode::OutOfRange, key,
                   fmt::format("\"{}\" is neither empty nor a date-time such as "
                               "2026-03-01T14:05:09.1234567+01:00",
                               Quoted(s)));
        }
    }
    // Reached only when key.type holds none of the enumerators, as each case above returns or
    // throws.
    Refuse(ErrorCode::Internal, key, "has no rule");
}

json ItemJson(const RecordKey& key, const std::string& stored) {
    if (key.type == ItemType::Int32) {
        try {
            // A stored text that is no number, or too large for one, makes stoll throw and is
            // handed back as text instead of failing the read.
            return std::stoll(stored);
        } catch (const std::exception&) {
            return stored;
        }
    }
    return stored;
}

}  // namespace kelp::server
