#pragma once
// The promises of the server's readers of outside input, checked on any bytes: the libFuzzer
// targets (request_fuzz, record_history_fuzz) feed them, the server tests a table of cases.
#include <string>
#include <string_view>

namespace kelp::server {

/// "" when the request readers keep their promises for `body`: it parses to an object or is
/// refused with code 100 and a message; every field is then read as the routes read them
/// (texts, unknown fields, e-mail rules, record items) and either accepted or refused with an
/// ApiError of a validation code, nothing else thrown; an accepted record item's stored text
/// reads back as the same JSON value and validates to the same text again; an accepted
/// address stays well formed when lower-cased and masks without its local part.
std::string CheckRequestBody(std::string_view body);

/// "" when the history decoder keeps its promises for `stored`: whatever it decodes encodes to
/// a text that decodes to the same values, and pushing a value keeps at most the limit with
/// the new one first.
std::string CheckHistoryText(std::string_view stored);

}  // namespace kelp::server
