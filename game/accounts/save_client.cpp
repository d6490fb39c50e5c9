/*
 * Implements the two stores behind ISaveClient's typed Save and Load. The cloud client starts a
 * service call and hangs a continuation on it through the shared completion queue; a service
 * failure is logged there and survives only as a code on an operation that completes normally. The
 * local client does its work on the key-value store before it returns, so its operations come back
 * already finished. It also keeps its own index of saved keys in that store, which saving and
 * deleting rewrite and DeleteAll walks.
 */
#include "game/accounts/save_client.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "game/flow/game_context.h"

namespace kelp {
namespace {

// Failed through the queue, like every outcome, so that callers see one path.
AsyncOperation FailedLater(const std::shared_ptr<CompletionQueue>& queue, int code,
                           std::string error) {
    AsyncOperation op;
    // The lambda's copy and the returned operation share one state, so failing the copy fails what
    // the caller holds.
    queue->Post([op, code, error]() mutable { op.Fail(code, error); });
    return op;
}

// The caller's own faults: a key twice, a text that is not UTF-8. Empty when the values are
// sound.
std::string SaveFault(const SaveValues& values, int& code) {
    std::set<std::string> seen;
    for (const auto& [key, value] : values) {
        if (!seen.insert(key).second) {
            code = kSaveRepeatedKey;
            return "the key " + key + " is given twice in one save";
        }
        // The text is thrown away; only the exception matters, which nlohmann's dump raises for a
        // string that is not valid UTF-8.
        try {
            (void)value.dump();
        } catch (const std::exception& e) {
            code = kSaveUnserialisable;
            return "the value of " + key + " cannot be written as JSON: " + e.what();
        }
    }
    return "";
}

void LogServiceFailure(const AsyncOperation& op) {
    log::Error("Cloud save {} error {}: {}", CloudSaveKindName(CloudSaveKindOf(op.code())),
               op.code(), op.error());
}

constexpr const char* kSpace = "SaveClient.";
constexpr const char* kIndex = "SaveClient#keys";

// A parse without exceptions turns broken text into a discarded value, which is no array, so a
// damaged index reads as no keys, just like a missing one.
std::vector<std::string> IndexOf(KeyValueStore& store) {
    auto j = nlohmann::json::parse(store.GetString(kIndex, "[]"), nullptr, false);
    std::vector<std::string> out;
    if (!j.is_array()) return out;
    for (const auto& k : j) {
        if (k.is_string()) out.push_back(k.get<std::string>());
    }
    return out;
}

}  // namespace

CloudSaveClient::CloudSaveClient(Engine& engine)
    : ISaveClient(engine.completions()), _client(Services(engine).cloudSave) {}

void CloudSaveClient::Call(AsyncOperation service, AsyncOperation result) {
    WhenDone(queue_, service, [service, result]() mutable {
        if (service.faulted()) {
            LogServiceFailure(service);
            // The code goes in before Complete, so that whatever waits on the result finds it
            // already there.
            result.state()->code = service.code();
        }
        result.Complete();
    });
}

AsyncOperation CloudSaveClient::SaveItems(SaveValues values) {
    int code = 0;
    // Checked before the service is touched, so one bad entry stops the whole batch.
    if (std::string fault = SaveFault(values, code); !fault.empty())
        return FailedLater(queue_, code, fault);
    std::map<std::string, nlohmann::json> items;
    // Repeated keys were ruled out above, so no entry overwrites another here.
    for (auto& [key, value] : values) items[key] = std::move(value);
    AsyncOperation result;
    Call(_client->Save(queue_, std::move(items)), result);
    return result;
}

AsyncResult<std::map<std::string, std::string>> CloudSaveClient::LoadTexts(
    std::vector<std::string> keys) {
    AsyncResult<std::map<std::string, std::string>> result;
    // The set folds repeated keys into one request. The typed Load looks up each asked key in the
    // map afterwards, so a list of a, b, a asks for two keys and still gives three values.
    AsyncResult<CloudValues> loaded =
        _client->Load(queue_, std::set<std::string>(keys.begin(), keys.end()));
    WhenDone(queue_, loaded, [loaded, result]() mutable {
        if (loaded.faulted()) {
            LogServiceFailure(loaded);
            result.state()->code = loaded.code();
            // With an empty map the typed Load finds no key and gives T's default, while the code
            // set above is carried on to its own result.
            result.Succeed({});
            return;
        }
        result.Succeed(loaded.result());
    });
    return result;
}

AsyncOperation CloudSaveClient::Delete(std::string key) {
    AsyncOperation result;
    Call(_client->Delete(queue_, std::move(key)), result);
    return result;
}

AsyncOperation CloudSaveClient::DeleteAll() {
    AsyncOperation result;
    AsyncResult<std::vector<std::string>> listed = _client->ListKeys(queue_);
    // The callback holds copies of these two pointers instead of `this`, so it still works if the
    // save client is gone when the list arrives.
    auto client = _client;
    auto queue = queue_;
    WhenDone(queue_, listed, [client, queue, listed, result]() mutable {
        if (listed.faulted()) {
            LogServiceFailure(listed);
            result.state()->code = listed.code();
            result.Complete();
            return;
        }
        const std::vector<std::string>& keys = listed.result();
        // Without this the loops below would attach no callback, and the result would never
        // complete.
        if (keys.empty()) {
            result.Complete();
            return;
        }
        // Every delete at once; one wait for all of them, whose first failure is logged.
        auto deletes = std::make_shared<std::vector<AsyncOperation>>();
        for (const std::string& k : keys) deletes->push_back(client->Delete(queue, k));
        // The count starts at the full number before the first wait is attached, so an early
        // answer cannot bring it to zero. With three keys it goes 2, 1, 0 and only the third
        // callback completes the result.
        auto left = std::make_shared<std::size_t>(deletes->size());
        for (const AsyncOperation& d : *deletes) {
            WhenDone(queue, d, [deletes, left, result]() mutable {
                if (--*left > 0) return;
                // The scan follows the order of the listed keys, not the order in which the
                // deletes finished.
                for (const AsyncOperation& each : *deletes) {
                    if (each.faulted()) {
                        LogServiceFailure(each);
                        result.state()->code = each.code();
                        break;
                    }
                }
                result.Complete();
            });
        }
    });
    return result;
}

PlayerPrefClient::PlayerPrefClient(Engine& engine)
    : ISaveClient(engine.completions()), engine_(engine) {}

std::string PlayerPrefClient::StoreKey(const std::string& key) {
    return kSpace + key;
}

AsyncOperation PlayerPrefClient::SaveItems(SaveValues values) {
    AsyncOperation op;
    // Every value is tried before the first write, so a bad one leaves the store as it was.
    for (const auto& [key, value] : values) {
        try {
            (void)value.dump();
        } catch (const std::exception& e) {
            op.Fail(kSaveUnserialisable,
                    "the value of " + key + " cannot be written as JSON: " + e.what());
            return op;
        }
    }
    KeyValueStore& store = LocalStore(engine_);
    std::vector<std::string> index = IndexOf(store);
    // One after another, in the given order: a key given twice keeps its last value.
    for (const auto& [key, value] : values) {
        // A text is kept without JSON quotes, because Decode hands a stored text back unparsed
        // when a string is asked for. Anything else is its JSON: 100 becomes the text 100.
        store.SetString(StoreKey(key), value.is_string() ? value.get<std::string>() : value.dump());
        // A key enters the index only once, however often it is saved.
        if (std::find(index.begin(), index.end(), key) == index.end()) index.push_back(key);
    }
    store.SetString(kIndex, nlohmann::json(index).dump());
    op.Complete();
    return op;
}

AsyncResult<std::map<std::string, std::string>> PlayerPrefClient::LoadTexts(
    std::vector<std::string> keys) {
    AsyncResult<std::map<std::string, std::string>> op;
    KeyValueStore& store = LocalStore(engine_);
    std::map<std::string, std::string> out;
    // A missing key still gets an entry, with an empty text, which EmptyTextIsDefault lets Decode
    // turn into T's default.
    for (const std::string& k : keys) out[k] = store.GetString(StoreKey(k), "");
    op.Succeed(std::move(out));
    return op;
}

AsyncOperation PlayerPrefClient::Delete(std::string key) {
    KeyValueStore& store = LocalStore(engine_);
    store.DeleteKey(StoreKey(key));
    std::vector<std::string> index = IndexOf(store);
    // A key that is not in the index leaves the list unchanged.
    index.erase(std::remove(index.begin(), index.end(), key), index.end());
    store.SetString(kIndex, nlohmann::json(index).dump());
    AsyncOperation op;
    op.Complete();
    return op;
}

AsyncOperation PlayerPrefClient::DeleteAll() {
    KeyValueStore& store = LocalStore(engine_);
    // The index is the only record of which keys this space holds, so it is read first and deleted
    // last.
    for (const std::string& k : IndexOf(store)) store.DeleteKey(StoreKey(k));
    store.DeleteKey(kIndex);
    AsyncOperation op;
    op.Complete();
    return op;
}

}  // namespace kelp
