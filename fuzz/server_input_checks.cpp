/*
 * Runs the server's input readers and compares their results with one another, returning the first
 * broken promise as text. CheckRequestBody parses the body once, then reads that object both as
 * account fields and as record items; CheckHistoryText decodes, encodes and pushes kept values.
 * For a request, an ApiError with an expected code is a pass, while another standard exception
 * becomes the returned text.
 */
#include "fuzz/server_input_checks.h"

#include <nlohmann/json.hpp>

#include "server/api_error.h"
#include "server/email_address.h"
#include "server/record_history.h"
#include "server/record_schema.h"
#include "server/request_json.h"

namespace kelp::server {
namespace {

using json = nlohmann::json;

bool IsValidationCode(ErrorCode code) {
    return KindOf(code) == ErrorKind::Validation;
}

std::string CheckEmail(const std::string& email) {
    // A refused address is no failure; the promises below concern accepted ones only.
    if (!IsWellFormedEmail(email)) return "";
    const std::string lower = LowerEmail(email);
    if (!IsWellFormedEmail(lower)) return "a well-formed address is not well formed lower-cased";
    if (LowerEmail(lower) != lower) return "lower-casing twice changes the address";
    for (char c : email) {
        // The accepted range is 0x21 to 0x7E, so a space (0x20) and a DEL (0x7F) both count as
        // breaks.
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            return "a well-formed address holds a byte that is not printable ASCII";
    }
    const std::string masked = MaskEmail(email);
    const std::string local = email.substr(0, email.rfind('@'));
    const std::string maskedLocal = masked.substr(0, masked.rfind('@'));
    if (local.size() > 1 && maskedLocal.find(local) != std::string::npos)
        return "the masked address shows its local part";
    return "";
}

}  // namespace

std::string CheckRequestBody(std::string_view body) {
    json object;
    try {
        object = ParseRequestObject(std::string(body));
    } catch (const ApiError& e) {
        if (e.code != ErrorCode::MalformedBody) return "a body was refused with another code";
        if (std::string(e.what()).empty()) return "a refusal without a message";
        return "";
    } catch (const std::exception& e) {
        return std::string("the parser threw: ") + e.what();
    }
    if (!object.is_object()) return "the parser accepted something other than an object";

    try {
        // As the account routes read it.
        RefuseUnknownFields(object, {"email", "password", "displayName"});
        for (const char* field : {"email", "password", "displayName"}) {
            const auto text = OptionalText(object, field);
            if (text && std::string(field) == "email") {
                const std::string broken = CheckEmail(*text);
                if (!broken.empty()) return broken;
            }
            if (text) (void)CountCharacters(*text);
        }
    } catch (const ApiError& e) {
        // An expected refusal ends only the account reading; control goes on to the record items,
        // so one body exercises both.
        if (!IsValidationCode(e.code))
            return "an account field was refused with a code of another kind";
    } catch (const std::exception& e) {
        return std::string("reading account fields threw: ") + e.what();
    }

    // As a record save reads it: every item alone.
    for (const auto& [name, value] : object.items()) {
        const auto key = FindRecordKey(name);
        // Names that are no record key are passed over here, not reported.
        if (!key) continue;
        // The try sits inside the loop, so one refused item does not keep the later ones from
        // being checked.
        try {
            const std::string stored = ValidateItem(*key, value);
            const json back = ItemJson(*key, stored);
            // The stored text is turned into JSON and validated again; comparing the two stored
            // texts shows that saving a value just read changes nothing.
            if (ValidateItem(*key, back) != stored)
                return "record item " + std::string(key->name) + " does not read back as stored";
        } catch (const ApiError& e) {
            if (e.code != ErrorCode::WrongType && e.code != ErrorCode::OutOfRange)
                return "record item " + std::string(key->name) + " refused with another code";
        } catch (const std::exception& e) {
            return "validating record item " + std::string(key->name) + " threw: " + e.what();
        }
    }
    return "";
}

std::string CheckHistoryText(std::string_view stored) {
    try {
        const std::vector<KeptValue> values = DecodeHistory(stored);
        const std::string encoded = EncodeHistory(values);
        // Values are compared, not texts: the input may be spelled differently from what
        // EncodeHistory writes.
        if (DecodeHistory(encoded) != values) return "decoded values do not survive encoding";
        // The explicit length of 9 keeps the zero byte and what follows it; built from the bare
        // literal, the string would end after "new".
        const KeptValue newest{999999, 999999, 0, std::string("new\0value", 9)};
        for (int keep : {1, 3, 50}) {
            const std::vector<KeptValue> pushed = DecodeHistory(PushHistory(encoded, newest, keep));
            if (pushed.empty() || pushed.front() != newest) return "a pushed value is not first";
            if (int(pushed.size()) > keep) return "a push keeps more than the limit";
            // One more than before, capped by the limit: two kept values give 1, 3 and 3 for
            // limits of 1, 3 and 50.
            const std::size_t expected =
                std::min<std::size_t>(values.size() + 1, std::size_t(keep));
            if (pushed.size() != expected) return "a push lost a kept value";
        }
    } catch (const std::exception& e) {
        return std::string("the history decoder threw: ") + e.what();
    }
    return "";
}

}  // namespace kelp::server
