#pragma once
// Failures the service answers with: a numeric code the clients map to their texts, one of three
// kinds, and a message that names the field or rule at fault. The account codes are the ones
// the game's account panels know; the rest are the service's own and map to the panels'
// default texts.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelp::server {

enum class ErrorCode : int {
    // Account codes the game's panels show texts for.
    EmailInUse = 8,
    InvalidEmail = 11,
    WrongPassword = 12,
    NoSuchUser = 14,
    WeakPassword = 23,
    MissingEmail = 37,
    MissingPassword = 38,
    // Request shape.
    MalformedBody = 100,
    WrongType = 101,
    UnknownField = 102,
    MissingField = 103,
    OutOfRange = 104,
    UnsupportedMediaType = 105,
    PayloadTooLarge = 106,
    LengthRequired = 107,
    PasswordTooLong = 108,
    InvalidDisplayName = 109,
    PasswordsDiffer = 110,
    // Who is asking.
    Unauthenticated = 120,
    InvalidRefreshToken = 121,
    RefreshTokenReused = 122,
    InvalidResetToken = 123,
    Forbidden = 124,
    IdTokenRefused = 125,
    GoogleNotOffered = 126,
    // What is asked for.
    NotFound = 130,
    MethodNotAllowed = 131,
    // Players and their cloud saves.
    UnknownEnvironment = 160,
    InvalidCloudKey = 161,
    CloudValueTooLarge = 162,
    TooManyItems = 163,
    TooManyKeys = 164,
    InvalidPlayerName = 165,
    InvalidInstallationSecret = 166,
    // Load and faults.
    RateLimited = 140,
    StorageUnavailable = 150,
    Internal = 151,
};

enum class ErrorKind { Validation, RateLimit, Other };

/// "validation", "rate_limit", "other".
std::string_view KindName(ErrorKind kind);
/// The kind a code belongs to: request shape and input rules are validation, 140 rate_limit.
ErrorKind KindOf(ErrorCode code);
/// The HTTP status a code is answered with.
int HttpStatusOf(ErrorCode code);

/// A refused operation. The service core throws it; the HTTP layer answers with it.
struct ApiError : std::runtime_error {
    ApiError(ErrorCode code, std::string message, int retryAfterSeconds = 0)
        : std::runtime_error(message), code(code), retryAfterSeconds(retryAfterSeconds) {}
    ErrorCode code;
    /// For rate limits and busy storage: when to ask again (0: no hint).
    int retryAfterSeconds;
};

/// {"error":{"code":N,"kind":"...","message":"..."}}
std::string ErrorBody(ErrorCode code, std::string_view message);

}  // namespace kelp::server
