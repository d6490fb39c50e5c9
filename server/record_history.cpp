#include "server/record_history.h"

#include <charconv>

namespace kelp::server {
namespace {

bool ReadNumber(std::string_view& s, char end, int64_t& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || p == s.data() + s.size() || *p != end) return false;
    s.remove_prefix(std::size_t(p - s.data()) + 1);
    return true;
}

// Reads one value from the front of `s`; false (and `s` unchanged in meaning) when damaged.
bool ReadOne(std::string_view& s, KeptValue* out) {
    KeptValue v;
    int64_t length = 0;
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

}  // namespace

std::vector<KeptValue> DecodeHistory(std::string_view history) {
    std::vector<KeptValue> out;
    KeptValue v;
    while (!history.empty() && ReadOne(history, &v)) out.push_back(std::move(v));
    return out;
}

std::string EncodeHistory(const std::vector<KeptValue>& values) {
    std::string out;
    for (const KeptValue& v : values) Append(out, v);
    return out;
}

std::string PushHistory(std::string_view history, const KeptValue& newest, int keep) {
    std::string out;
    if (keep <= 0) return out;
    Append(out, newest);
    // Keep the older values as they are, only finding where the ones to keep end.
    std::string_view rest = history;
    for (int kept = 1; kept < keep && !rest.empty();) {
        std::string_view before = rest;
        if (!ReadOne(rest, nullptr)) break;
        out.append(before.substr(0, before.size() - rest.size()));
        ++kept;
    }
    return out;
}

}  // namespace kelp::server
