/*
 * Parses JSON text and, when that fails, builds a one-line reason. The first parse runs with
 * exceptions off and gives a discarded value on bad input; only then is the text parsed again
 * through a SAX handler that accepts each value and keeps the first error's position, token, id
 * and message. ParseJsonText turns those into a line and column, treating an overflowing number
 * apart from a syntax error.
 */
#include "engine/core/json_text.h"

#include <cstddef>

namespace kelp {
namespace {

using json = nlohmann::json;

// A second pass over text that did not parse, only to learn where and why it stopped.
class FirstError final : public json::json_sax_t {
  public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const json::exception& e) override {
        found = true;
        at = position;
        token = lastToken;
        id = e.id;
        what = e.what();
        // False ends the SAX parse here, so the fields keep the first error.
        return false;
    }

    bool found = false;
    std::size_t at = 0;
    std::string token;
    int id = 0;
    std::string what;
};

std::string Shortened(const std::string& s, std::size_t most) {
    return s.size() <= most ? s : s.substr(0, most) + "...";
}

}  // namespace

std::optional<json> ParseJsonText(const std::string& text, JsonTextError& error) {
    error = {};
    json j = json::parse(text, nullptr, false);
    if (!j.is_discarded()) return j;
    FirstError e;
    json::sax_parse(text, &e);
    if (!e.found) {
        error.text = "not JSON";
        return std::nullopt;
    }
    // The parser's own text starts with "[json.exception.parse_error.101] " and may quote a
    // token of any length.
    const std::size_t tag = e.what.find("] ");
    std::string why = Shortened(tag == std::string::npos ? e.what : e.what.substr(tag + 2), 200);
    std::size_t at = e.at;
    if (e.id == 406) {
        error.numberTooLarge = true;
        why = "the number " + Shortened(e.token, 40) + " is too large";
        // The position counts the bytes read, the number included; stepping back by the token's
        // length gives its start. In {"a": 1e400} the position 11 less 5 is 6, and the loop below
        // makes that column 7.
        at = at >= e.token.size() ? at - e.token.size() : 0;
    } else if (why.rfind("parse error at line", 0) == 0) {
        // Syntax errors already name their line and column, so only the words before "line" are
        // dropped.
        error.text = why.substr(std::string("parse error at ").size());
        return std::nullopt;
    }
    // Errors that carry no place of their own get the byte the parser stopped at.
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    error.text = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + why;
    return std::nullopt;
}

}  // namespace kelp
