/*
 * Converts between UTF-8 bytes and code points. Decoding and counting both step through the text
 * with Next, so Utf8Length matches the length of DecodeUtf8's result. Next consumes at least one
 * byte even on malformed input, which guarantees that both loops end.
 */
#include "engine/core/utf8.h"

namespace kelp {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

/// The character starting at `i` and its length in bytes; U+FFFD and 1 for a byte that starts
/// no well-formed character (overlong forms, surrogates and values past U+10FFFF included).
std::pair<char32_t, std::size_t> Next(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return {c, 1};
    // Zero marks bytes that cannot lead: continuation bytes, 0xC0 and 0xC1 (overlong forms only),
    // and 0xF5 upwards (past U+10FFFF).
    std::size_t n = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return {kReplacement, 1};
    char32_t v = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return {kReplacement, 1};
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        v = (v << 6) | (b(i + k) & 0x3F);
    }
    // Two-byte forms need no check, since a lead of at least 0xC2 already gives 0x80 or more.
    bool overlong = (n == 3 && v < 0x800) || (n == 4 && v < 0x10000);
    if (overlong || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return {kReplacement, 1};
    return {v, n};
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    // An upper bound, as each character consumes at least one byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto [c, n] = Next(text, i);
        out.push_back(c);
        i += n;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    // Replacing values UTF-8 cannot carry keeps the appended bytes well-formed.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string EncodeUtf8(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) AppendUtf8(out, c);
    return out;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) i += Next(text, i).second;
    return n;
}

}  // namespace kelp
