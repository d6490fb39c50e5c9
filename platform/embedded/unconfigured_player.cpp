#include "platform/embedded/unconfigured_player.h"

namespace kelp {
namespace {

constexpr const char* kNoService = "no player service is configured";

// Works for operations with and without a result, since it needs only Fail. Unlike an account
// refusal, which carries code 0, this one carries kPlayerRequestFailed.
template <class Op>
Op Refused(const std::shared_ptr<CompletionQueue>& done) {
    Op op;
    done->Post([op]() mutable { op.Fail(kPlayerRequestFailed, kNoService); });
    return op;
}

}  // namespace

const char* ServicesStateName(ServicesState state) {
    switch (state) {
        case ServicesState::Uninitialized:
            return "Uninitialized";
        case ServicesState::Initializing:
            return "Initializing";
        case ServicesState::Initialized:
            return "Initialized";
    }
    // A value outside the enumerators reads as not initialized.
    return "Uninitialized";
}

CloudSaveErrorKind CloudSaveKindOf(int code) {
    // The service's codes: request shape and input rules (100-119, 160-169) are validation,
    // 140 is its rate limit; anything else (no answer included) is "other".
    if (code == 0) return CloudSaveErrorKind::None;
    // The upper bounds are exclusive: 119 and 169 are validation, 120 and 170 fall through to
    // Other, as do negative codes.
    if ((code >= 100 && code < 120) || (code >= 160 && code < 170))
        return CloudSaveErrorKind::Validation;
    if (code == 140) return CloudSaveErrorKind::RateLimit;
    return CloudSaveErrorKind::Other;
}

const char* CloudSaveKindName(CloudSaveErrorKind kind) {
    switch (kind) {
        case CloudSaveErrorKind::None:
            return "none";
        case CloudSaveErrorKind::Validation:
            return "validation";
        case CloudSaveErrorKind::RateLimit:
            return "rate_limit";
        case CloudSaveErrorKind::Other:
            return "other";
    }
    return "other";
}

// The environment name is dropped, and State stays Uninitialized afterwards.
AsyncOperation UnconfiguredPlayerAuth::Initialize(const Completions& done, std::string) {
    return Refused<AsyncOperation>(done);
}
AsyncOperation UnconfiguredPlayerAuth::SignInAnonymously(const Completions& done) {
    return Refused<AsyncOperation>(done);
}
AsyncResult<std::string> UnconfiguredPlayerAuth::UpdatePlayerName(const Completions& done,
                                                                  std::string) {
    return Refused<AsyncResult<std::string>>(done);
}
AsyncResult<std::string> UnconfiguredPlayerAuth::GetPlayerName(const Completions& done) {
    return Refused<AsyncResult<std::string>>(done);
}
AsyncOperation UnconfiguredCloudSave::Save(const Completions& done,
                                           std::map<std::string, nlohmann::json>) {
    return Refused<AsyncOperation>(done);
}
// The refusal is a failure, not an empty map, which would mean that none of the keys exist.
AsyncResult<CloudValues> UnconfiguredCloudSave::Load(const Completions& done,
                                                     std::set<std::string>) {
    return Refused<AsyncResult<CloudValues>>(done);
}
AsyncOperation UnconfiguredCloudSave::Delete(const Completions& done, std::string) {
    return Refused<AsyncOperation>(done);
}
AsyncResult<std::vector<std::string>> UnconfiguredCloudSave::ListKeys(const Completions& done) {
    return Refused<AsyncResult<std::vector<std::string>>>(done);
}

}  // namespace kelp
