/*
 * Makes random secrets and hashes, compares and tags text through libsodium, keeping no state of
 * its own. StartSodium has to succeed before the other functions are used. HashToken works on the
 * token's text as the client sends it back, not on the 32 raw bytes that NewToken encoded.
 */
#include "server/tokens.h"

#include <sodium.h>

#include <stdexcept>

namespace kelp::server {

bool StartSodium() {
    // sodium_init gives 1 when it has already run, so a repeated call still counts as success.
    return sodium_init() >= 0;
}

std::string NewToken() {
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    // The macro's length includes the closing zero: 43 characters and 1 make 44.
    char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(raw, sizeof raw);
    return text;
}

std::string RandomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex also writes a closing zero, which pop_back drops below: 16 bytes need 33
    // characters here and return 32.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                   raw.size());
    hex.pop_back();
    return hex;
}

TokenHash HashToken(std::string_view token) {
    TokenHash h{};
    crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(token.data()),
                       token.size());
    return h;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Empty views may have null data pointers, so they are settled before sodium_memcmp.
    if (a.empty()) return true;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string KeyedTag(std::string_view key, std::string_view text, std::size_t bytes) {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(text.data()),
                                  text.size());
    crypto_auth_hmacsha256_final(&st, mac);
    // The tag has 32 bytes, so asking for 40 gives 64 hex characters.
    if (bytes > sizeof mac) bytes = sizeof mac;
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), mac, bytes);
    hex.pop_back();
    return hex;
}

}  // namespace kelp::server
