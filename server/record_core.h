#pragma once
// The progress record of the signed-in user. The user comes from the session only: a path
// naming anyone else is answered exactly as a record that does not exist. A save is one
// transaction and makes one new revision when it changes anything (a value written again
// overwrites nothing); a value it overwrites is kept as an earlier version of its item (the
// newest few per item), and any kept version can be written again as a new value.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "server/core_settings.h"
#include "server/storage.h"

namespace kelp::server {

class RecordCore {
  public:
    RecordCore(Storage& storage, CoreSettings settings, NowFn now = SystemNow);

    /// {"uid","revision","updatedAt","record":{key: value}}; NotFound when there is none.
    nlohmann::json Get(std::string_view accessToken, std::string_view uid);

    /// Writes every item of `items` (an object of record keys) in one transaction:
    /// {"revision"}, the record's revision after it. Any bad key or value refuses the whole save.
    nlohmann::json Save(std::string_view accessToken, std::string_view uid,
                        const nlohmann::json& items);

    /// Writes one item from {"value": ...}.
    nlohmann::json SaveItem(std::string_view accessToken, std::string_view uid,
                            std::string_view key, const nlohmann::json& body);

    /// {"key","current":{...}|null,"versions":[{"version","value","revision","savedAt"}...]},
    /// the kept versions newest first.
    nlohmann::json Versions(std::string_view accessToken, std::string_view uid,
                            std::string_view key);

    /// Writes kept version `version` of `key` as the item's new value:
    /// {"revision","current":{...}}.
    nlohmann::json Restore(std::string_view accessToken, std::string_view uid, std::string_view key,
                           std::string_view version);

  private:
    Storage& storage_;
    CoreSettings settings_;
    NowFn now_;
};

}  // namespace kelp::server
