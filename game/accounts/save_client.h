#pragma once
// A small typed key-value save over two stores: the player's cloud save (CloudSaveClient) and
// the device's local store (PlayerPrefClient). Every operation is asynchronous and ends with
// a value or a failure. Values go as JSON: a text as itself, anything else (a number, a flag,
// an object with to_json/from_json, null) as its JSON. A load decodes each text into the
// asked type; a text that is not one fails the operation, as does a save that names a key
// twice or holds a text that is not UTF-8 (nothing is sent then).
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/async_operation.h"
#include "game/accounts/async_chain.h"
#include "platform/cloud_save.h"

namespace kelp {

class Engine;

/// Failures that are the caller's own, apart from the service's codes.
enum SaveClientCode : int {
    kSaveRepeatedKey = 2001,
    kSaveUnserialisable = 2002,
    kSaveNotOfType = 2003,
    kSaveKeyNotFound = 2004,
};

using SaveValues = std::vector<std::pair<std::string, nlohmann::json>>;

/// The JSON a value is saved as.
template <class T>
nlohmann::json SaveValueOf(const T& value) {
    if constexpr (std::is_null_pointer_v<T>)
        return nlohmann::json(nullptr);
    else if constexpr (std::is_convertible_v<const T&, std::string>)
        return nlohmann::json(std::string(value));
    else
        return nlohmann::json(value);
}

class ISaveClient {
  public:
    explicit ISaveClient(std::shared_ptr<CompletionQueue> queue) : queue_(std::move(queue)) {}
    virtual ~ISaveClient() = default;

    template <class T>
    AsyncOperation Save(std::string key, const T& value) {
        return SaveItems({{std::move(key), SaveValueOf(value)}});
    }
    AsyncOperation Save(SaveValues values) { return SaveItems(std::move(values)); }

    /// The value under `key`, or T's default when there is none.
    template <class T>
    AsyncResult<T> Load(std::string key);
    /// One value per key in the given order, T's default where there is none.
    template <class T>
    AsyncResult<std::vector<T>> Load(std::vector<std::string> keys);

    virtual AsyncOperation Delete(std::string key) = 0;
    virtual AsyncOperation DeleteAll() = 0;

  protected:
    virtual AsyncOperation SaveItems(SaveValues values) = 0;
    /// Key → stored text, for the keys that have one.
    virtual AsyncResult<std::map<std::string, std::string>> LoadTexts(
        std::vector<std::string> keys) = 0;
    /// The local store reads a missing key as an empty text, which means T's default.
    virtual bool EmptyTextIsDefault() const { return false; }

    /// `text` as a T; throws (nlohmann's exceptions) when it is not one.
    template <class T>
    static T Decode(const std::string& text, bool emptyIsDefault) {
        if (emptyIsDefault && text.empty()) return T{};
        if constexpr (std::is_same_v<T, std::string>)
            return text;
        else
            return nlohmann::json::parse(text).template get<T>();
    }

    std::shared_ptr<CompletionQueue> queue_;
};

/// Over the player's cloud save. A failure of the service (validation, rate limit, any other,
/// no answer included) is logged once at error level and the operation completes normally,
/// keeping the service's code (CloudSaveKindOf tells its kind); a load then has no value.
class CloudSaveClient final : public ISaveClient {
  public:
    explicit CloudSaveClient(Engine& engine);

    /// The cloud save service's data client, taken from the engine's services when made.
    std::shared_ptr<CloudSave> _client;

    AsyncOperation Delete(std::string key) override;
    AsyncOperation DeleteAll() override;

  protected:
    AsyncOperation SaveItems(SaveValues values) override;
    AsyncResult<std::map<std::string, std::string>> LoadTexts(
        std::vector<std::string> keys) override;

  private:
    /// Waits for the service's operation; its failure is logged and `result` completes
    /// normally with the failure's code.
    void Call(AsyncOperation service, AsyncOperation result);
};

/// Over the local store: every value a text under its key in a space of its own (its keys
/// never meet the game's progress keys), so that DeleteAll clears only that space.
class PlayerPrefClient final : public ISaveClient {
  public:
    explicit PlayerPrefClient(Engine& engine);

    AsyncOperation Delete(std::string key) override;
    AsyncOperation DeleteAll() override;

    /// The store key a client key is kept under.
    static std::string StoreKey(const std::string& key);

  protected:
    AsyncOperation SaveItems(SaveValues values) override;
    AsyncResult<std::map<std::string, std::string>> LoadTexts(
        std::vector<std::string> keys) override;
    bool EmptyTextIsDefault() const override { return true; }

  private:
    Engine& engine_;
};

template <class T>
AsyncResult<T> ISaveClient::Load(std::string key) {
    AsyncResult<T> result;
    AsyncResult<std::map<std::string, std::string>> texts = LoadTexts({key});
    WhenDone(queue_, texts, [emptyDefault = EmptyTextIsDefault(), texts, result, key]() mutable {
        if (texts.faulted()) {
            result.Fail(texts.code(), texts.error());
            return;
        }
        T value{};
        if (texts.has_result()) {
            auto it = texts.result().find(key);
            if (it != texts.result().end()) {
                try {
                    value = Decode<T>(it->second, emptyDefault);
                } catch (const std::exception& e) {
                    result.Fail(kSaveNotOfType, "the value of " + key +
                                                    " is not of the type "
                                                    "asked for: " +
                                                    e.what());
                    return;
                }
            }
        }
        result.state()->code = texts.code();
        result.Succeed(std::move(value));
    });
    return result;
}

template <class T>
AsyncResult<std::vector<T>> ISaveClient::Load(std::vector<std::string> keys) {
    AsyncResult<std::vector<T>> result;
    AsyncResult<std::map<std::string, std::string>> texts = LoadTexts(keys);
    WhenDone(queue_, texts, [emptyDefault = EmptyTextIsDefault(), texts, result, keys]() mutable {
        if (texts.faulted()) {
            result.Fail(texts.code(), texts.error());
            return;
        }
        // Decoded here, inside the operation, so that a text that is not a T fails it.
        std::vector<T> values;
        for (const std::string& key : keys) {
            T value{};
            if (texts.has_result()) {
                auto it = texts.result().find(key);
                if (it != texts.result().end()) {
                    try {
                        value = Decode<T>(it->second, emptyDefault);
                    } catch (const std::exception& e) {
                        result.Fail(
                            kSaveNotOfType,
                            "the value of " + key + " is not of the type asked for: " + e.what());
                        return;
                    }
                }
            }
            values.push_back(std::move(value));
        }
        result.state()->code = texts.code();
        result.Succeed(std::move(values));
    });
    return result;
}

}  // namespace kelp
