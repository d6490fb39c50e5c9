#pragma once
// The signed-in player's key-value save kept by the player services (see player_auth.h), per
// environment. Values go as JSON; a load gives back each existing key's value as text, a JSON
// string bare and anything else as its JSON text. Failures carry the service's code, whose
// kind (validation, rate limit, other) CloudSaveKindOf tells; no answer is "other".
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/core/async_operation.h"
#include "platform/hosted_service.h"

namespace kelp {

enum class CloudSaveErrorKind { None, Validation, RateLimit, Other };

/// The kind of a failed operation's code (0 for a success is None).
CloudSaveErrorKind CloudSaveKindOf(int code);
/// "validation", "rate_limit", "other".
const char* CloudSaveKindName(CloudSaveErrorKind kind);

/// Key → text, for the keys that exist.
using CloudValues = std::map<std::string, std::string>;

class CloudSave : public HostedService {
  public:
    using Completions = std::shared_ptr<CompletionQueue>;
    /// Overwrites every item in one request.
    virtual AsyncOperation Save(const Completions& done,
                                std::map<std::string, nlohmann::json> items) = 0;
    virtual AsyncResult<CloudValues> Load(const Completions& done, std::set<std::string> keys) = 0;
    /// Unconditional: a key that does not exist is no failure.
    virtual AsyncOperation Delete(const Completions& done, std::string key) = 0;
    /// Every key of the player, sorted.
    virtual AsyncResult<std::vector<std::string>> ListKeys(const Completions& done) = 0;
};

}  // namespace kelp
