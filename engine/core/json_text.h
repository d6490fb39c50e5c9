#pragma once
// JSON text parsed with a reason when it is not JSON: where the parser stopped and why, and a
// number too large for a double named as such. Nothing throws.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kelp {

struct JsonTextError {
    /// The text is JSON but holds a number past the range of a double (1e400).
    bool numberTooLarge = false;
    /// "line 1, column 12: the number 1e400 is too large", "line 2, column 3: syntax error ...".
    std::string text;
};

/// The value `text` holds; nullopt with `error` when it is not JSON.
std::optional<nlohmann::json> ParseJsonText(const std::string& text, JsonTextError& error);

}  // namespace kelp
