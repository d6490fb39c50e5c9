/*
 * Translates error codes into what the HTTP answer carries. KindOf and HttpStatusOf map a code
 * independently of each other, and ErrorBody joins code, kind name and message into JSON. The
 * status is not part of that body, so an answer needs both HttpStatusOf and ErrorBody. A code
 * added to the enum without a case in either switch becomes kind "other" with status 400.
 */
#include "server/api_error.h"

#include <nlohmann/json.hpp>

namespace kelp::server {

std::string_view KindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Validation:
            return "validation";
        case ErrorKind::RateLimit:
            return "rate_limit";
        case ErrorKind::Other:
            break;
    }
    // Reached for Other and also for a value outside the enum, so there is a name to send in
    // either case.
    return "other";
}

ErrorKind KindOf(ErrorCode code) {
    switch (code) {
        case ErrorCode::InvalidEmail:
        case ErrorCode::WeakPassword:
        case ErrorCode::MissingEmail:
        case ErrorCode::MissingPassword:
        case ErrorCode::MalformedBody:
        case ErrorCode::WrongType:
        case ErrorCode::UnknownField:
        case ErrorCode::MissingField:
        case ErrorCode::OutOfRange:
        case ErrorCode::UnsupportedMediaType:
        case ErrorCode::PayloadTooLarge:
        case ErrorCode::LengthRequired:
        case ErrorCode::PasswordTooLong:
        case ErrorCode::InvalidDisplayName:
        case ErrorCode::PasswordsDiffer:
        case ErrorCode::UnknownEnvironment:
        case ErrorCode::InvalidCloudKey:
        case ErrorCode::CloudValueTooLarge:
        case ErrorCode::TooManyItems:
        case ErrorCode::TooManyKeys:
        case ErrorCode::InvalidPlayerName:
        case ErrorCode::InvalidInstallationSecret:
            return ErrorKind::Validation;
        case ErrorCode::RateLimited:
            return ErrorKind::RateLimit;
        // Kind and status need not agree: InvalidResetToken has kind "other" but the default
        // status 400, while UnsupportedMediaType is "validation" with 415. A new code has to be
        // considered in both switches.
        default:
            return ErrorKind::Other;
    }
}

int HttpStatusOf(ErrorCode code) {
    switch (code) {
        case ErrorCode::EmailInUse:
            return 409;
        case ErrorCode::WrongPassword:
        case ErrorCode::NoSuchUser:
        case ErrorCode::Unauthenticated:
        case ErrorCode::InvalidRefreshToken:
        case ErrorCode::RefreshTokenReused:
        case ErrorCode::IdTokenRefused:
            return 401;
        case ErrorCode::GoogleNotOffered:
            return 501;
        case ErrorCode::Forbidden:
            return 403;
        case ErrorCode::NotFound:
            return 404;
        case ErrorCode::MethodNotAllowed:
            return 405;
        case ErrorCode::LengthRequired:
            return 411;
        case ErrorCode::PayloadTooLarge:
        case ErrorCode::CloudValueTooLarge:
            return 413;
        case ErrorCode::UnsupportedMediaType:
            return 415;
        case ErrorCode::RateLimited:
            return 429;
        case ErrorCode::Internal:
            return 500;
        case ErrorCode::StorageUnavailable:
            return 503;
        default:
            return 400;
    }
}

std::string ErrorBody(ErrorCode code, std::string_view message) {
    // nlohmann/json reads a braced list as an object when each element is a pair that starts with
    // a string. WeakPassword thus gives "error" an object with code 23, kind "validation" and the
    // message.
    nlohmann::json j = {{"error",
                         {{"code", static_cast<int>(code)},
                          {"kind", std::string(KindName(KindOf(code)))},
                          {"message", std::string(message)}}}};
    // Messages may quote what was sent; replace rather than throw on text that is not UTF-8.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kelp::server
