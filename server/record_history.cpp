/*
 * Turns the history text of a record item into KeptValue lists and back, and adds a value without
 * decoding the rest. Reading goes through ReadNumber, which eats its input from the front, so the
 * count has to be read before the first value. The text runs oldest first while the vectors run
 * newest first, so decoding and encoding each reverse the order.
 */
#include "server/record_history.h"

#include <algorithm>
#include <charconv>

namespace kelp::server {
namespace {

bool ReadNumber(std::string_view& s, char end, int64_t& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The end test stands before *p, so a number that runs up to the end of the text is refused
    // without reading past it.
    if (ec != std::errc() || p == s.data() + s.size() || *p != end) return false;
    s.remove_prefix(std::size_t(p - s.data()) + 1);
    return true;
}

// Reads one value from the front of `s`; false (and `s` unchanged in meaning) when damaged.
bool ReadOne(std::string_view& s, KeptValue* out) {
    KeptValue v;
    int64_t length = 0;
    // The tests stop at the first failure, so a negative length never reaches the cast to size_t,
    // where it would turn huge.
    if (!ReadNumber(s, ',', v.version) || !ReadNumber(s, ',', v.revision) ||
        !ReadNumber(s, ',', v.savedAt) || !ReadNumber(s, ':', length) || length < 0 ||
        std::size_t(length) > s.size()) {
        return false;
    }
    if (out) {
        v.value.assign(s.substr(0, std::size_t(length)));
        *out = std::move(v);
    }
    s.remove_prefix(std::size_t(length));
    return true;
}

void Append(std::string& out, const KeptValue& v) {
    out += std::to_string(v.version);
    out += ',';
    out += std::to_string(v.revision);
    out += ',';
    out += std::to_string(v.savedAt);
    out += ',';
    out += std::to_string(v.value.size());
    out += ':';
    out += v.value;
}

// The count in front; false for a text without one.
bool ReadCount(std::string_view& s, int64_t& count) {
    return ReadNumber(s, ';', count) && count >= 0;
}

}  // namespace

std::vector<KeptValue> DecodeHistory(std::string_view history) {
    std::vector<KeptValue> out;
    int64_t count = 0;
    if (!ReadCount(history, count)) return out;
    KeptValue v;
    while (!history.empty() && int64_t(out.size()) < count && ReadOne(history, &v)) {
        out.push_back(std::move(v));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::string EncodeHistory(const std::vector<KeptValue>& values) {
    std::string out = std::to_string(values.size()) + ";";
    for (auto it = values.rbegin(); it != values.rend(); ++it) Append(out, *it);
    return out;
}

std::string PushHistory(std::string_view history, const KeptValue& newest, int keep) {
    // With room for nothing, even the newest value is left out.
    if (keep <= 0) return "0;";
    std::string_view rest = history;
    int64_t count = 0;
    if (!ReadCount(rest, count)) {
        // Nothing readable to keep: start again with the newest.
        rest = {};
        count = 0;
    }
    // Drop the oldest until there is room for one more.
    while (count >= keep && !rest.empty()) {
        // With keep 2, "2;1,5,100,2:ab2,6,200,1:c" loses "1,5,100,2:ab" and count falls to 1;
        // adding 3,7,300 with "de" then gives "2;2,6,200,1:c3,7,300,2:de".
        if (!ReadOne(rest, nullptr)) {
            rest = {};
            count = 0;
            break;
        }
        --count;
    }
    if (rest.empty()) count = 0;
    std::string out = std::to_string(count + 1) + ";";
    out.append(rest);
    Append(out, newest);
    return out;
}

}  // namespace kelp::server
