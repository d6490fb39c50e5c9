#pragma once
// Secrets handed to clients (session, refresh and reset tokens, CSRF values): 256 bits from
// libsodium's generator, written as base64url. Storage keeps only their SHA-256.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelp::server {

using TokenHash = std::array<uint8_t, 32>;

/// Calls sodium_init once; false when libsodium cannot start (no entropy source).
bool StartSodium();

/// 32 random bytes as 43 base64url characters without padding.
std::string NewToken();
/// `bytes` random bytes as lower-case hex (user ids).
std::string RandomHex(std::size_t bytes);

/// SHA-256 of the token's text.
TokenHash HashToken(std::string_view token);

/// Compares in time that does not depend on where the texts differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

/// HMAC-SHA-256 of `text` under `key`, the first `bytes` as hex (log tags).
std::string KeyedTag(std::string_view key, std::string_view text, std::size_t bytes = 6);

}  // namespace kelp::server
