/*
 * Reads and writes a signed-in user's record as versioned items, turning storage rows into JSON
 * answers. Every public method does its work inside one storage transaction, and the session check
 * comes first in it, so identity and data are seen together. All three writing methods end in the
 * same helper, which compares the new values with the stored rows, numbers the revision and moves
 * overwritten values into history. Item values travel as stored text and become JSON again only
 * when an answer is built. Failures are thrown as ApiError from inside the transaction.
 */
#include "server/record_core.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "server/account_core.h"
#include "server/api_error.h"
#include "server/json_log.h"
#include "server/record_history.h"
#include "server/record_schema.h"
#include "server/request_json.h"

namespace kelp::server {
namespace {

using json = nlohmann::json;

// Used both for a uid that is not the session's own and for a user without a record, so the two
// answers cannot be told apart.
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

json VersionJson(const RecordKey& key, int64_t version, const std::string& value, int64_t revision,
                 int64_t savedAt) {
    return {{"version", version},
            {"value", ItemJson(key, value)},
            {"revision", revision},
            {"savedAt", UtcSeconds(savedAt)}};
}

// An item never written gives JSON null, not an error.
json CurrentJson(const RecordKey& key, const std::optional<ItemRow>& row) {
    if (!row) return nullptr;
    return VersionJson(key, row->version, row->value, row->revision, row->savedAt);
}

// The value must already be in stored form, from ValidateItem or from an existing row or its
// history, because Apply does not check it.
struct Write {
    RecordKey key;
    std::string value;
};

// Applies the writes as one revision; the values are known to be valid. Writing the value an
// item already holds overwrites nothing, and a save that changes nothing makes no revision.
// Returns the record's revision after it.
int64_t Apply(StorageTx& tx, int64_t userId, const std::vector<Write>& writes, int64_t now,
              int keep) {
    const auto head = tx.Record(userId);
    const int64_t current = head ? head->revision : 0;
    // All old rows are read before any is written, so each key should appear only once in the
    // writes: a second entry would be compared with the same old row. The pointers refer into
    // `writes`, which outlives this list.
    std::vector<std::pair<const Write*, std::optional<ItemRow>>> changes;
    for (const Write& w : writes) {
        auto row = tx.Item(userId, w.key.name);
        if (row && row->value == w.value) continue;
        changes.emplace_back(&w, std::move(row));
    }
    if (changes.empty()) return current;
    const int64_t revision = current + 1;
    for (auto& [w, row] : changes) {
        // Version counts the item's own writes, while revision is shared by the whole save. With
        // the record at revision 7 and an item at version 3 from revision 5, the new row gets
        // version 4 and revision 8, and the history receives version 3 with revision 5. A new item
        // starts at version 1 with empty history.
        ItemRow next{std::string(w->key.name), w->value, 1, revision, now, {}};
        if (row) {
            next.version = row->version + 1;
            next.history = PushHistory(
                row->history, {row->version, row->revision, row->savedAt, row->value}, keep);
        }
        tx.PutItem(userId, next);
    }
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
            // A stored key the schema does not know is left out, so one such row does not fail the
            // whole read.
            if (auto key = FindRecordKey(row.key)) record[row.key] = ItemJson(*key, row.value);
        }
        out = {{"uid", std::string(uid)},
               {"revision", head->revision},
               {"updatedAt", UtcSeconds(head->updatedAt)},
               {"record", std::move(record)}};
    });
    return out;
}

json RecordCore::Save(std::string_view accessToken, std::string_view uid, const json& items,
                      const SaveConditions& conditions) {
    json out;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        const SessionOwner owner = RequireSession(tx, accessToken, now);
        if (uid != owner.uid) throw NoRecord();
        const int64_t userId = owner.userId;
        if (!items.is_object() || items.empty()) {
            throw ApiError(ErrorCode::MissingField, "the save holds no record items");
        }
        // Every item is checked before the sequence number is stored or a value written, so a save
        // with an unknown key does not use up its number.
        std::vector<Write> writes;
        for (const auto& [name, value] : items.items()) {
            const RecordKey key = KeyOf(name);
            writes.push_back({key, ValidateItem(key, value)});
        }
        const auto head = tx.Record(userId);
        const int64_t current = head ? head->revision : 0;
        if (conditions.sequence > 0) {
            // The session's highest applied number, kept as a counter row of its own (swept
            // a day after its last save, long after any request of it could still arrive).
            const TokenHash subject = HashToken("session:" + std::to_string(owner.sessionId));
            const auto last = tx.Throttle("record-save-sequence", subject);
            // Equal numbers are refused as well: after 5 has been applied, both 4 and a repeated 5
            // change nothing, and the answer carries the current revision.
            if (last && last->count >= conditions.sequence) {
                out = {{"revision", current}, {"applied", false}, {"conflict", false}};
                return;
            }
            // Stored before the revision check, so a save refused for a conflict uses up its
            // number too.
            tx.SetThrottle("record-save-sequence", subject, ThrottleRow{now, conditions.sequence});
        }
        // A user with no record counts as revision 0, so ifRevision 0 asks that nothing has been
        // saved yet.
        if (conditions.ifRevision >= 0 && conditions.ifRevision != current) {
            // The record moved on: it keeps its values. Writing the refused values and then
            // the record's own again leaves the refused ones among the items' earlier versions.
            std::vector<Write> keep;
            // The current values must be collected before the first Apply, which overwrites them.
            for (const Write& w : writes) {
                if (auto row = tx.Item(userId, w.key.name)) keep.push_back({w.key, row->value});
            }
            Apply(tx, userId, writes, now, settings_.versionsKept);
            // Say the item holds "a" at version 3 and "b" is refused: the first Apply makes "b"
            // version 4, and this one makes "a" version 5 with "b" in its history. The record's
            // revision can thus rise by two although the save was not applied. If the refused
            // values equal the stored ones, neither call changes anything.
            const int64_t revision = Apply(tx, userId, keep, now, settings_.versionsKept);
            out = {{"revision", revision}, {"applied", false}, {"conflict", true}};
            return;
        }
        out = {{"revision", Apply(tx, userId, writes, now, settings_.versionsKept)},
               {"applied", true},
               {"conflict", false}};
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
        // Only an absent field is missing; an explicit null goes on to ValidateItem.
        if (it == body.end()) throw ApiError(ErrorCode::MissingField, "value: missing");
        out = {{"revision",
                Apply(tx, userId, {{k, ValidateItem(k, *it)}}, now, settings_.versionsKept)}};
    });
    return out;
}

json RecordCore::Versions(std::string_view accessToken, std::string_view uid,
                          std::string_view key) {
    json out;
    storage_.Run(Storage::Mode::Read, [&](StorageTx& tx) {
        const int64_t userId = OwnRecord(tx, accessToken, uid, now_());
        const RecordKey k = KeyOf(key);
        // A user without a record gets NotFound, but a record that lacks this item answers with a
        // null current and an empty list.
        if (!tx.Record(userId)) throw NoRecord();
        const auto current = tx.Item(userId, k.name);
        json versions = json::array();
        if (current) {
            for (const KeptValue& v : DecodeHistory(current->history)) {
                versions.push_back(VersionJson(k, v.version, v.value, v.revision, v.savedAt));
            }
        }
        out = {{"key", std::string(k.name)},
               {"current", CurrentJson(k, current)},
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
        // from_chars accepts a minus sign and stops quietly at the first non-digit, so "-1" and
        // "12a" need their own checks; a number too large for int64_t is reported through ec. All
        // of them answer like a version that was not kept.
        if (version.empty() || version.front() == '-' || ec != std::errc() ||
            end != version.data() + version.size()) {
            throw ApiError(ErrorCode::NotFound, "no such version");
        }
        const auto before = tx.Item(userId, k.name);
        std::optional<std::string> kept;
        if (before) {
            // Only the history is searched, so asking for the item's current version number finds
            // nothing.
            for (KeptValue& v : DecodeHistory(before->history)) {
                if (v.version == n) kept = std::move(v.value);
            }
        }
        if (!kept) throw ApiError(ErrorCode::NotFound, "no such version");
        // Restoring goes forward: with version 5 current, bringing back version 2 writes its value
        // as version 6 and puts version 5 into the history. If the kept value equals the current
        // one, Apply writes nothing and the revision stays as it was.
        const int64_t revision = Apply(tx, userId, {{k, *kept}}, now, settings_.versionsKept);
        out = {{"revision", revision}, {"current", CurrentJson(k, tx.Item(userId, k.name))}};
    });
    return out;
}

}  // namespace kelp::server
