/*
 * Holds integers and texts in a sorted map, with a purchase ledger beside it, and hands an engine
 * its current store. Public calls on the memory store that touch its data take one mutex for their
 * whole length, so a batch is never seen half applied by another thread. The engine's slot starts
 * with such a store and is refilled with a fresh one when null is installed, which lets the
 * accessor dereference it unchecked. Stores that do not override the batch call get a plain loop
 * over their own setters.
 */
#include "engine/store/key_value_store.h"

#include <map>
#include <mutex>
#include <variant>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/type_mismatch.h"

namespace kelp {
namespace {

class MemoryStore final : public KeyValueStore {
  public:
    bool HasKey(std::string_view key) override {
        std::lock_guard lock(mutex_);
        return values_.find(key) != values_.end();
    }

    int32_t GetInt(std::string_view key, int32_t def) override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return def;
        // A value of the other type is not converted: after SetString("coins", "7"),
        // GetInt("coins", 3) warns and returns 3, and the text stays stored.
        if (const auto* v = std::get_if<int32_t>(&it->second)) return *v;
        store_detail::WarnWrongType(key, store_detail::kText, store_detail::kInteger);
        return def;
    }

    std::string GetString(std::string_view key, std::string_view def) override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::string(def);
        if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
        store_detail::WarnWrongType(key, store_detail::kInteger, store_detail::kText);
        return std::string(def);
    }

    void SetInt(std::string_view key, int32_t value) override {
        std::lock_guard lock(mutex_);
        Slot(key) = value;
    }

    void SetString(std::string_view key, std::string_view value) override {
        std::lock_guard lock(mutex_);
        Slot(key) = std::string(value);
    }

    void DeleteKey(std::string_view key) override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        // Erasing through the iterator keeps the string_view lookup and makes deleting an absent
        // key a no-op.
        if (it != values_.end()) values_.erase(it);
    }

    void DeleteAll() override {
        std::lock_guard lock(mutex_);
        // The ledger is left alone, so a transaction granted before a reset is still recognised
        // after it.
        values_.clear();
    }

    void Flush() override {}

    BatchOutcome WriteBatch(const std::vector<StoreChange>& writes,
                            const LedgerEntry* entry) override {
        std::lock_guard lock(mutex_);
        if (entry) {
            // The duplicate check comes before any change, so a repeated transaction leaves both
            // values and ledger as they were.
            for (const LedgerEntry& e : ledger_)
                if (e.transactionId == entry->transactionId) return BatchOutcome::KnownTransaction;
            ledger_.push_back(*entry);
        }
        for (const StoreChange& w : writes) {
            if (const auto* i = std::get_if<int32_t>(&w.value)) {
                // Goes through Slot rather than SetInt, which would lock the already held,
                // non-recursive mutex again.
                Slot(w.key) = *i;
            } else if (const auto* t = std::get_if<std::string>(&w.value)) {
                Slot(w.key) = *t;
            } else if (auto it = values_.find(w.key); it != values_.end()) {
                values_.erase(it);
            }
        }
        return BatchOutcome::Written;
    }

    std::optional<LedgerEntry> FindLedgerEntry(std::string_view transactionId) override {
        std::lock_guard lock(mutex_);
        for (const LedgerEntry& e : ledger_)
            if (e.transactionId == transactionId) return e;
        return std::nullopt;
    }

    std::vector<LedgerEntry> Ledger() override {
        std::lock_guard lock(mutex_);
        return ledger_;
    }

    std::vector<Entry> Entries() override {
        std::lock_guard lock(mutex_);
        std::vector<Entry> out;
        out.reserve(values_.size());
        for (const auto& [key, v] : values_) {
            // The value starts as monostate and is then always replaced, since a stored Value is
            // either an integer or a text.
            Entry e{key, {}};
            if (const auto* i = std::get_if<int32_t>(&v))
                e.value = *i;
            else
                e.value = std::get<std::string>(v);
            out.push_back(std::move(e));
        }
        return out;
    }

  private:
    using Value = std::variant<int32_t, std::string>;

    // The caller must hold mutex_. A new key briefly holds integer 0 until the caller assigns
    // through the reference, which may also switch an existing key's type.
    Value& Slot(std::string_view key) {
        auto it = values_.find(key);
        if (it == values_.end()) it = values_.emplace(std::string(key), Value{}).first;
        return it->second;
    }

    std::mutex mutex_;
    // The transparent comparator lets find take a string_view without building a string; the map's
    // ordering gives Entries its key order.
    std::map<std::string, Value, std::less<>> values_;
    // Only ever appended to, which keeps it oldest first.
    std::vector<LedgerEntry> ledger_;
};

struct LocalStoreSlot {
    std::unique_ptr<KeyValueStore> store = MakeMemoryStore();
};

}  // namespace

BatchOutcome KeyValueStore::WriteBatch(const std::vector<StoreChange>& writes,
                                       const LedgerEntry* entry) {
    // Refused before the loop, so none of the changes land without their ledger entry.
    if (entry) {
        log::Error("store: this store keeps no purchase ledger; nothing was written");
        return BatchOutcome::Failed;
    }
    for (const StoreChange& w : writes) {
        if (const auto* i = std::get_if<int32_t>(&w.value)) {
            SetInt(w.key, *i);
        } else if (const auto* t = std::get_if<std::string>(&w.value)) {
            SetString(w.key, *t);
        } else {
            DeleteKey(w.key);
        }
    }
    return BatchOutcome::Written;
}

std::string_view WriteStatusName(const KeyValueStore& store) {
    return store.WriteProblem().empty() ? "ok" : "read-only";
}

std::unique_ptr<KeyValueStore> MakeMemoryStore() {
    return std::make_unique<MemoryStore>();
}

KeyValueStore& LocalStore(Engine& engine) {
    return *engine.slots().Get<LocalStoreSlot>().store;
}

void SetLocalStore(Engine& engine, std::unique_ptr<KeyValueStore> store) {
    // Never leave the slot empty: LocalStore() hands out a reference.
    if (!store) store = MakeMemoryStore();
    // The assignment destroys the previous store.
    engine.slots().Get<LocalStoreSlot>().store = std::move(store);
}

}  // namespace kelp
