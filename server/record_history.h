#pragma once
// The earlier values of a record item, kept in the item's own row as one text: "COUNT;" and
// then, oldest first, per value "VERSION,REVISION,SAVED_AT,LENGTH:" and LENGTH bytes of the
// value. Saving an item then rewrites one row, however many versions it keeps, and adding a
// value reads no more than the count and the oldest value's header.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelp::server {

struct KeptValue {
    int64_t version = 0;
    int64_t revision = 0;
    int64_t savedAt = 0;
    std::string value;
    bool operator==(const KeptValue&) const = default;
};

/// The kept values, newest first; a damaged part is dropped with what follows it.
std::vector<KeptValue> DecodeHistory(std::string_view history);

/// `values` given newest first, as DecodeHistory returns them.
std::string EncodeHistory(const std::vector<KeptValue>& values);

/// `history` with `newest` in front, cut to at most `keep` values.
std::string PushHistory(std::string_view history, const KeptValue& newest, int keep);

}  // namespace kelp::server
