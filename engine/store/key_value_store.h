#pragma once
// The local key-value store: a persistent map from text keys to 32-bit integers or texts.
// All progress that outlives a level lives here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelp {

/// One write of an all-or-nothing batch: an integer, a text, or (monostate) the key's removal.
struct StoreChange {
    std::string key;
    std::variant<std::monostate, int32_t, std::string> value;
};

/// A purchase the game has granted: kept apart from the keys, so that clearing every key
/// (a reset) never forgets which store transactions were already paid out.
struct LedgerEntry {
    std::string transactionId;
    std::string product;
    int32_t amount = 0;
    std::string time;  // when it was granted, as local ISO 8601 text
};

enum class BatchOutcome {
    Written,           // every value (and the ledger entry) landed together
    KnownTransaction,  // the ledger already holds the entry's transaction: nothing was written
    Failed,            // nothing was written (logged)
};

class KeyValueStore {
  public:
    virtual ~KeyValueStore() = default;

    virtual bool HasKey(std::string_view key) = 0;
    /// The integer under key; `def` when absent or when the key holds a text (logged).
    virtual int32_t GetInt(std::string_view key, int32_t def = 0) = 0;
    /// The text under key; `def` when absent or when the key holds an integer (logged).
    virtual std::string GetString(std::string_view key, std::string_view def = {}) = 0;
    /// Returns once the write is durable against a crash of this process.
    virtual void SetInt(std::string_view key, int32_t value) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
    /// Applies every change, in order, all or nothing: false (logged) when the batch could not
    /// be written, and then none of it was.
    bool ApplyChanges(const std::vector<StoreChange>& changes) {
        return WriteBatch(changes) == BatchOutcome::Written;
    }
    /// A key and its value; monostate for one that is neither a 32-bit integer nor a text
    /// (a file written by something else).
    struct Entry {
        std::string key;
        std::variant<std::monostate, int32_t, std::string> value;
        bool operator==(const Entry&) const = default;
    };
    /// Every key with its value, in key order (reports and tools; not for play).
    virtual std::vector<Entry> Entries() = 0;
    /// Pushes everything written so far into the main file.
    virtual void Flush() = 0;
    /// Writes every change, and `entry` into the purchase ledger when given, in one
    /// transaction: after a crash either all of it is there or none. An entry whose
    /// transaction id the ledger holds already writes nothing. (A store without batches
    /// writes the changes one at a time and cannot undo; with an entry it writes nothing and
    /// logs an error.)
    virtual BatchOutcome WriteBatch(const std::vector<StoreChange>& writes,
                                    const LedgerEntry* entry = nullptr);
    /// The ledger entry of a transaction, if it was granted.
    virtual std::optional<LedgerEntry> FindLedgerEntry(std::string_view /*transactionId*/) {
        return std::nullopt;
    }
    /// Every ledger entry, oldest first.
    virtual std::vector<LedgerEntry> Ledger() { return {}; }
    /// Why writes do not reach the disk, worded to follow "Progress cannot be saved: "; empty
    /// while they do. Set when the store was opened read-only or a write was refused.
    virtual std::string WriteProblem() const { return {}; }
};

/// "ok" while the store saves, "read-only" while it cannot (see WriteProblem).
std::string_view WriteStatusName(const KeyValueStore& store);

/// A store that lives in memory only (tests, and the fallback when no file can be opened).
std::unique_ptr<KeyValueStore> MakeMemoryStore();

class Engine;

/// The store that the game running in `engine` reads and writes. Starts as a memory store.
KeyValueStore& LocalStore(Engine& engine);
/// Installs `store` as the engine's store (the previous one is closed, so references to it die
/// with it; swap at start-up, not while other threads use the store). Null installs a fresh
/// memory store.
void SetLocalStore(Engine& engine, std::unique_ptr<KeyValueStore> store);

}  // namespace kelp
