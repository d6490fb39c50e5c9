/*
 * Parses a request body into a JSON object and gives callers helpers to take fields from it and to
 * word refusals. ParseRequestObject watches the parse through a callback, because the finished
 * object holds one value per key and no longer shows a repeated one. The callback only notes what
 * it finds; the errors are thrown after the parse, so a syntax error is reported ahead of the
 * others. Text from the client goes through Quoted where a field or key is named.
 */
#include "server/request_json.h"

#include <fmt/format.h>

#include <set>
#include <vector>

#include "server/api_error.h"

namespace kelp::server {
namespace {

using json = nlohmann::json;

// No request of this service nests deeper than its record inside an object.
constexpr int kMaxDepth = 8;

}  // namespace

// The article is part of the result, so it fits straight into "expected a text, got a number".
std::string JsonTypeName(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a text";
        case json::value_t::array:
            return "an array";
        default:
            return "an object";
    }
}

json ParseRequestObject(const std::string& body) {
    if (body.empty())
        throw ApiError(ErrorCode::MalformedBody, "the body is empty; expected a JSON object");
    // One set of keys per open object: a repeated key would otherwise silently keep the last.
    std::vector<std::set<std::string>> open;
    std::string duplicate;
    bool tooDeep = false;
    bool nul = false;
    json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth > kMaxDepth) tooDeep = true;
        switch (event) {
            case json::parse_event_t::object_start:
                // Sibling and nested objects get their own set, so {"a":{"x":1},"b":{"x":2}}
                // passes while {"a":1,"a":2} is refused.
                open.emplace_back();
                break;
            case json::parse_event_t::object_end:
                if (!open.empty()) open.pop_back();
                break;
            case json::parse_event_t::value:
                if (parsed.is_string() &&
                    parsed.get_ref<const std::string&>().find('\0') != std::string::npos)
                    nul = true;
                break;
            case json::parse_event_t::key:
                if (parsed.is_string() &&
                    parsed.get_ref<const std::string&>().find('\0') != std::string::npos)
                    nul = true;
                if (!open.empty() && parsed.is_string() &&
                    !open.back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
                    duplicate = parsed.get<std::string>();
                }
                break;
            default:
                break;
        }
        // True keeps the element; false would make the parser drop it from the result.
        return true;
    };
    json j;
    try {
        // The last two arguments ask for exceptions, which the catch below relies on, and leave
        // comments a syntax error. Bytes that are not UTF-8 and text after the first value also
        // fail here.
        j = json::parse(body, watch, true, false);
    } catch (const json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ...";
        // out_of_range.406 for a number past a double's range.
        std::string what = e.what();
        const std::size_t at = what.find("] ");
        if (at != std::string::npos) what = what.substr(at + 2);
        if (what.size() > 160) what = what.substr(0, 160) + "...";
        throw ApiError(ErrorCode::MalformedBody, "the body is not JSON: " + what);
    }
    // No storage keeps a NUL inside a text alike (PostgreSQL refuses it), and no field needs one.
    if (nul) {
        throw ApiError(ErrorCode::MalformedBody,
                       "a text holds the NUL character (\\u0000), which is not accepted");
    }
    if (tooDeep) {
        throw ApiError(ErrorCode::MalformedBody,
                       fmt::format("the body nests deeper than {} levels", kMaxDepth));
    }
    if (!duplicate.empty()) {
        throw ApiError(
            ErrorCode::MalformedBody,
            fmt::format("the key \"{}\" appears twice in one object", Quoted(duplicate)));
    }
    if (!j.is_object()) {
        throw ApiError(ErrorCode::MalformedBody,
                       "the body is " + JsonTypeName(j) + "; expected a JSON object");
    }
    return j;
}

void RefuseUnknownFields(const json& object, std::initializer_list<std::string_view> allowed) {
    // The object iterates in key order, not in the order of the body, so with "z" and "b" both
    // unknown the message names "b".
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (std::string_view a : allowed) known = known || key == a;
        if (!known) {
            throw ApiError(ErrorCode::UnknownField,
                           fmt::format("unknown field \"{}\"", Quoted(key)));
        }
    }
}

std::optional<std::string> OptionalText(const json& object, std::string_view key) {
    auto it = object.find(key);
    // An empty text is not treated as absent: it comes back as "".
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        throw ApiError(ErrorCode::WrongType,
                       fmt::format("{}: expected a text, got {}", key, JsonTypeName(*it)));
    }
    return it->get<std::string>();
}

std::size_t CountCharacters(std::string_view utf8) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so the two bytes C3 A9
    // count as one.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

std::string Quoted(std::string_view text, std::size_t most) {
    std::string out;
    for (unsigned char c : text) {
        // Tested before adding, so a text of exactly `most` bytes stays whole and a longer one
        // ends up at `most` plus three dots. Each byte outside plain ASCII becomes its own '?',
        // and so do quotes and backslashes, which would blur where the quoted part ends.
        if (out.size() >= most) {
            out += "...";
            break;
        }
        out += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? static_cast<char>(c) : '?';
    }
    return out;
}

}  // namespace kelp::server
