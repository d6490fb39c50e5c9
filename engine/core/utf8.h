#pragma once
// UTF-8 text as characters (code points) and back. Bytes that are not UTF-8 read as U+FFFD, one
// per byte, so that nothing a player pastes can split or lose a neighbouring character.
#include <string>
#include <string_view>

namespace kelp {

std::u32string DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t c);
std::string EncodeUtf8(std::u32string_view chars);
/// How many characters `text` holds.
std::size_t Utf8Length(std::string_view text);

}  // namespace kelp
