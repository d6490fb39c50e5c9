#pragma once
// Request bodies read as JSON objects: the text must be UTF-8 JSON whose top level is an
// object, with no key twice in one object and at most a few levels deep. Fields are then
// taken by name and type; whatever is left over is refused by name.
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kelp::server {

/// The object `body` holds; throws ApiError MalformedBody (naming where and why) otherwise.
nlohmann::json ParseRequestObject(const std::string& body);

/// Throws ApiError UnknownField naming the first key of `object` not in `allowed`.
void RefuseUnknownFields(const nlohmann::json& object,
                         std::initializer_list<std::string_view> allowed);

/// The text under `key`; nullopt when absent or null; throws WrongType for any other type.
std::optional<std::string> OptionalText(const nlohmann::json& object, std::string_view key);

/// "a number", "a text", "null", ... for messages.
std::string JsonTypeName(const nlohmann::json& value);

/// Code points in UTF-8 text (the text is known to be UTF-8).
std::size_t CountCharacters(std::string_view utf8);

/// `text` with anything that is not printable ASCII replaced, shortened, for quoting in messages.
std::string Quoted(std::string_view text, std::size_t most = 40);

}  // namespace kelp::server
