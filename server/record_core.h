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

/// What a whole-record save may ask beyond its items.
struct SaveConditions {
    /// The client's number for this save within its session (0: none). A save is applied only
    /// when its number is above every number applied before for the session, so that a save
    /// that arrives late (after the client gave up on it and sent a newer one) changes nothing.
    int64_t sequence = 0;
    /// Applied only if the record is still at this revision (-1: any). When it is not, the
    /// record keeps its values and the refused ones are kept as earlier versions of their items.
    int64_t ifRevision = -1;
};

class RecordCore {
  public:
    RecordCore(Storage& storage, CoreSettings settings, NowFn now = SystemNow);

    /// {"uid","revision","updatedAt","record":{key: value}}; NotFound when there is none.
    nlohmann::json Get(std::string_view accessToken, std::string_view uid);

    /// Writes every item of `items` (an object of record keys) in one transaction:
    /// {"revision", "applied", "conflict"}, the record's revision after it. Any bad key or
    /// value refuses the whole save.
    nlohmann::json Save(std::string_view accessToken, std::string_view uid,
                        const nlohmann::json& items, const SaveConditions& conditions = {});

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
