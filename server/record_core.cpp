#include "server/record_core.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "server/account_core.h"
#include "server/api_error.h"
#include "server/json_log.h"
#include "server/record_schema.h"
#include "server/request_json.h"

namespace kelp::server {
namespace {

using json = nlohmann::json;

ApiError NoRecord() {
    return ApiError(ErrorCode::NotFound, "no such record");
}

// The signed-in user's id, when `uid` names that user.
int64_t OwnRecord(StorageTx& tx, std::string_view accessToken, std::string_view uid, int64_t now) {
    const SessionOwner owner = RequireSession(tx, accessToken, now);
    if (uid != owner.uid) throw NoRecord();
    return owner.userId;
}

RecordKey KeyOf(std::string_view name) {
    auto key = FindRecordKey(name);
    if (!key)
        throw ApiError(ErrorCode::UnknownField,
                       fmt::format("unknown record key \"{}\"", Quoted(name)));
    return *key;
}

json VersionJson(const RecordKey& key, const ItemRow& row) {
    return {{"version", row.version},
            {"value", ItemJson(key, row.value)},
            {"revision", row.revision},
            {"savedAt", UtcSeconds(row.savedAt)}};
}

struct Write {
    RecordKey key;
    std::string value;
};

// Applies the writes as one revision; the values are known to be valid.
int64_t Apply(StorageTx& tx, int64_t userId, const std::vector<Write>& writes, int64_t now,
              int keep) {
    const auto head = tx.Record(userId);
    const int64_t revision = (head ? head->revision : 0) + 1;
    for (const Write& w : writes) {
        auto current = tx.Item(userId, w.key.name);
        // Writing the value an item already holds overwrites nothing.
        if (current && current->value == w.value) continue;
        if (current) tx.KeepVersion(userId, *current, keep);
        ItemRow row{std::string(w.key.name), w.value, current ? current->version + 1 : 1, revision,
                    now};
        tx.PutItem(userId, row);
    }
    tx.SetRecordHead(userId, RecordHead{revision, now});
    return revision;
}

}  // namespace

RecordCore::RecordCore(Storage& storage, CoreSettings settings, NowFn now)
    : storage_(storage), settings_(std::move(settings)), now_(std::move(now)) {}

json RecordCore::Get(std::string_view accessToken, std::string_view uid) {
    json out;
    storage_.Run(Storage::Mode::Read, [&](StorageTx& tx) {
        const int64_t userId = OwnRecord(tx, accessToken, uid, now_());
        const auto head = tx.Record(userId);
        if (!head) throw NoRecord();
        json record = json::object();
        for (const ItemRow& row : tx.Items(userId)) {
            if (auto key = FindRecordKey(row.key)) record[row.key] = ItemJson(*key, row.value);
        }
        out = {{"uid", std::string(uid)},
               {"revision", head->revision},
               {"updatedAt", UtcSeconds(head->updatedAt)},
               {"record", std::move(record)}};
    });
    return out;
}

json RecordCore::Save(std::string_view accessToken, std::string_view uid, const json& items) {
    json out;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        const int64_t userId = OwnRecord(tx, accessToken, uid, now);
        if (!items.is_object() || items.empty()) {
            throw ApiError(ErrorCode::MissingField, "the save holds no record items");
        }
        std::vector<Write> writes;
        for (const auto& [name, value] : items.items()) {
            const RecordKey key = KeyOf(name);
            writes.push_back({key, ValidateItem(key, value)});
        }
        const int64_t revision = Apply(tx, userId, writes, now, settings_.versionsKept);
        out = {{"revision", revision}, {"updatedAt", UtcSeconds(now)}};
    });
    return out;
}

json RecordCore::SaveItem(std::string_view accessToken, std::string_view uid, std::string_view key,
                          const json& body) {
    json out;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        const int64_t userId = OwnRecord(tx, accessToken, uid, now);
        const RecordKey k = KeyOf(key);
        RefuseUnknownFields(body, {"value"});
        auto it = body.find("value");
        if (it == body.end()) throw ApiError(ErrorCode::MissingField, "value: missing");
        const int64_t revision =
            Apply(tx, userId, {{k, ValidateItem(k, *it)}}, now, settings_.versionsKept);
        out = {{"revision", revision}, {"updatedAt", UtcSeconds(now)}};
    });
    return out;
}

json RecordCore::Versions(std::string_view accessToken, std::string_view uid,
                          std::string_view key) {
    json out;
    storage_.Run(Storage::Mode::Read, [&](StorageTx& tx) {
        const int64_t userId = OwnRecord(tx, accessToken, uid, now_());
        const RecordKey k = KeyOf(key);
        if (!tx.Record(userId)) throw NoRecord();
        const auto current = tx.Item(userId, k.name);
        json versions = json::array();
        for (const ItemRow& row : tx.Versions(userId, k.name))
            versions.push_back(VersionJson(k, row));
        out = {{"key", std::string(k.name)},
               {"current", current ? VersionJson(k, *current) : json(nullptr)},
               {"versions", std::move(versions)}};
    });
    return out;
}

json RecordCore::Restore(std::string_view accessToken, std::string_view uid, std::string_view key,
                         std::string_view version) {
    json out;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        const int64_t userId = OwnRecord(tx, accessToken, uid, now);
        const RecordKey k = KeyOf(key);
        int64_t n = 0;
        const auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), n);
        if (version.empty() || version.front() == '-' || ec != std::errc() ||
            end != version.data() + version.size()) {
            throw ApiError(ErrorCode::NotFound, "no such version");
        }
        const auto kept = tx.Version(userId, k.name, n);
        if (!kept) throw ApiError(ErrorCode::NotFound, "no such version");
        const int64_t revision = Apply(tx, userId, {{k, kept->value}}, now, settings_.versionsKept);
        const auto current = tx.Item(userId, k.name);
        out = {{"revision", revision},
               {"updatedAt", UtcSeconds(now)},
               {"current", current ? VersionJson(k, *current) : json(nullptr)}};
    });
    return out;
}

}  // namespace kelp::server
