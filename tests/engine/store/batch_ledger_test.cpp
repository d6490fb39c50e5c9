// The all-or-nothing batch and the purchase ledger, on both backends, and on the file: a batch
// that fails half-way leaves nothing, the ledger outlives a reopen and every key's deletion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/store/key_value_store.h"
#include "engine/store/sqlite_store.h"
#include "tests/engine/store/store_test_support.h"

namespace kelp {
namespace {

using store_test::RawExec;
using store_test::RawQuery;
using store_test::ReadBytes;
using store_test::ScratchDir;
using store_test::WriteBytes;

// Runs the batch and ledger checks twice through a typed fixture, once on the memory store and
// once on a SQLite file, then adds SQLite-only tests that work on the file itself. The typed
// bodies get an open store from SetUp and reach it through the KeyValueStore interface. The file
// tests open a store inside a block so that the closing brace closes it, change the file with raw
// SQL or raw bytes, and open it again to see what survived. Captured log lines serve as a second
// result, so tests that count or search them clear the log first.
struct MemoryLedgerBackend {
    std::unique_ptr<KeyValueStore> Open() { return MakeMemoryStore(); }
};

struct SqliteLedgerBackend {
    ScratchDir dir;
    std::unique_ptr<KeyValueStore> Open() {
        SqliteStoreOpenResult r = OpenSqliteStore(dir.File("store.db"));
        // EXPECT rather than ASSERT, because ASSERT returns void and this function returns a
        // pointer. A null store is stopped by the ASSERT in SetUp.
        EXPECT_EQ(r.error, "");
        return std::move(r.store);
    }
};

template <class Backend>
class BatchLedgerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        // Cleared before Open, so that an error logged while opening also counts in TearDown.
        log::ClearCaptured();
        store_ = backend_.Open();
        ASSERT_NE(store_, nullptr);
    }
    // Index 2 counts the error lines. A KnownTransaction answer therefore has to be given without
    // logging an error.
    void TearDown() override { EXPECT_EQ(log::CapturedCounts()[2], 0u); }
    // Declared before store_: members are destroyed in reverse order, so the store closes before
    // the backend's ScratchDir goes.
    Backend backend_;
    std::unique_ptr<KeyValueStore> store_;
};

using LedgerBackends = ::testing::Types<MemoryLedgerBackend, SqliteLedgerBackend>;
TYPED_TEST_SUITE(BatchLedgerTest, LedgerBackends);

TYPED_TEST(BatchLedgerTest, ABatchWritesEveryValueAndAKnownTransactionWritesNothing) {
    // The fixture is a dependent base class here, so store_ is only found through this->.
    KeyValueStore& s = *this->store_;
    s.SetInt("KELPBucks", 5);
    LedgerEntry first{"t-1", "100_gold_coins", 100, "2026-12-25T00:00:00.0000000+00:00"};
    // A batch carries final values, not increments: 5 held plus 100 bought is passed as 105.
    EXPECT_EQ(s.WriteBatch({{"KELPBucks", 105}, {"note", std::string("paid")}}, &first),
              BatchOutcome::Written);
    EXPECT_EQ(s.GetInt("KELPBucks"), 105);
    EXPECT_EQ(s.GetString("note"), "paid");
    ASSERT_TRUE(s.FindLedgerEntry("t-1"));
    EXPECT_EQ(s.FindLedgerEntry("t-1")->amount, 100);
    EXPECT_EQ(s.FindLedgerEntry("t-1")->product, "100_gold_coins");

    // The same transaction again, even with other values: nothing of it lands.
    LedgerEntry again{"t-1", "100_gold_coins", 100, "later"};
    // 205 is what a second grant would give (105 + 100). The transaction id alone decides, since
    // the time differs from the first entry's.
    EXPECT_EQ(s.WriteBatch({{"KELPBucks", 205}}, &again), BatchOutcome::KnownTransaction);
    EXPECT_EQ(s.GetInt("KELPBucks"), 105);
    EXPECT_EQ(s.Ledger().size(), 1u);
    // Still the first time and not "later": a repeated transaction does not overwrite its ledger
    // row.
    EXPECT_EQ(s.FindLedgerEntry("t-1")->time, "2026-12-25T00:00:00.0000000+00:00");
    EXPECT_FALSE(s.FindLedgerEntry("t-2"));
    // A batch without an entry is a plain set of writes.
    EXPECT_EQ(s.WriteBatch({{"a", 1}, {"b", 2}}), BatchOutcome::Written);
    // An absent key reads as 0, so losing either write would give 1 or 2 instead of 3.
    EXPECT_EQ(s.GetInt("a") + s.GetInt("b"), 3);
}

TYPED_TEST(BatchLedgerTest, DeletingEveryKeyKeepsTheLedger) {
    KeyValueStore& s = *this->store_;
    LedgerEntry e{"t-9", "100_gold_coins", 100, "now"};
    ASSERT_EQ(s.WriteBatch({{"KELPBucks", 100}}, &e), BatchOutcome::Written);
    // The ledger has to outlive this, or a transaction already granted would count as new once the
    // keys are cleared.
    s.DeleteAll();
    EXPECT_FALSE(s.HasKey("KELPBucks"));
    ASSERT_EQ(s.Ledger().size(), 1u);
    EXPECT_EQ(s.Ledger()[0].transactionId, "t-9");
}

// Goes from 7 to 17 with a batch that lands, then tries 27 with one that fails, so each balance
// tells which step the store stands at.
TEST(SqliteBatchTest, ABatchThatFailsHalfWayLeavesNothingAndTheLedgerSurvivesReopening) {
    log::SetConsole(false);
    log::ClearCaptured();
    ScratchDir dir;
    const std::string path = dir.File("store.db");
    {
        auto s = OpenSqliteStore(path).store;
        ASSERT_NE(s, nullptr);
        s->SetInt("KELPBucks", 7);
        LedgerEntry kept{"t-1", "p", 10, "then"};
        ASSERT_EQ(s->WriteBatch({{"KELPBucks", 17}}, &kept), BatchOutcome::Written);
    }
    // A trigger refuses one key: the batch stops there, after the ledger row and a first write.
    RawExec(path,
            "CREATE TRIGGER refuse BEFORE INSERT ON kv WHEN NEW.key = 'refused' "
            "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    {
        auto s = OpenSqliteStore(path).store;
        ASSERT_NE(s, nullptr);
        LedgerEntry e{"t-2", "p", 10, "now"};
        EXPECT_EQ(s->WriteBatch({{"KELPBucks", 27}, {"refused", 1}}, &e), BatchOutcome::Failed);
        // 27 was written before the refused key, so 17 shows that the write was undone, not merely
        // skipped.
        EXPECT_EQ(s->GetInt("KELPBucks"), 17);
        EXPECT_FALSE(s->FindLedgerEntry("t-2"));
        EXPECT_TRUE(s->FindLedgerEntry("t-1"));
        EXPECT_EQ(log::CapturedCounts()[2], 1u);
        // The store goes on taking writes after the rolled-back batch.
        s->SetInt("after", 1);
        EXPECT_EQ(s->GetInt("after"), 1);
    }
    // Read from the file after the store has closed, so the result cannot come from anything the
    // store object kept in memory.
    EXPECT_EQ(RawQuery(path, "SELECT count(*) FROM purchase_ledger"), "1");
    EXPECT_EQ(RawQuery(path, "SELECT value FROM kv WHERE key = 'KELPBucks'"), "17");
}

TEST(SqliteBatchTest, AStoreFromBeforeTheLedgerGetsOneAndKeepsItsKeys) {
    log::SetConsole(false);
    ScratchDir dir;
    const std::string path = dir.File("store.db");
    // Builds the file by hand with only the kv table, so opening has to add the ledger table and
    // leave the existing row alone.
    RawExec(path,
            "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
            "INSERT INTO kv VALUES('Coins', 40)");
    auto s = OpenSqliteStore(path).store;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetInt("Coins"), 40);
    EXPECT_TRUE(s->Ledger().empty());
    LedgerEntry e{"t", "p", 1, "now"};
    // An entry is passed so that the added ledger table is written to, not only read as empty.
    EXPECT_EQ(s->WriteBatch({{"Coins", 41}}, &e), BatchOutcome::Written);
}

TEST(SqliteBatchTest, ADamagedStoreKeepsItsLedgerInTheFreshOne) {
    log::SetConsole(false);
    log::ClearCaptured();
    ScratchDir dir;
    const std::string path = dir.File("store.db");
    {
        auto s = OpenSqliteStore(path).store;
        ASSERT_NE(s, nullptr);
        LedgerEntry a{"t-a", "100_gold_coins", 100, "then"};
        LedgerEntry b{"t-b", "100_gold_coins", 100, "later"};
        ASSERT_EQ(s->WriteBatch({{"KELPBucks", 100}}, &a), BatchOutcome::Written);
        ASSERT_EQ(s->WriteBatch({{"KELPBucks", 200}}, &b), BatchOutcome::Written);
        // Enough keys to span many pages, so that the damage below falls among them.
        for (int i = 0; i < 2000; ++i)
            s->SetString("key" + std::to_string(i), std::string(40, 'a' + i % 26));
    }
    std::string bytes = ReadBytes(path);
    // Integer division rounds down to the start of a page: 163840 bytes are 40 pages, half is 20,
    // and 20 * 4096 gives offset 81920.
    const std::size_t page = bytes.size() / 4096 / 2 * 4096;
    // A fixed pattern (11, 48, 85, ...) keeps the damage the same on every run. The 2000 values
    // alone take 80000 bytes, so a whole page fits after the offset.
    for (std::size_t i = 0; i < 4096; ++i) bytes[page + i] = static_cast<char>(i * 37 + 11);
    WriteBytes(path, bytes);

    SqliteStoreOpenResult r = OpenSqliteStore(path);
    ASSERT_NE(r.store, nullptr) << r.error;
    EXPECT_NE(r.movedAsideTo, "");
    std::vector<LedgerEntry> ledger = r.store->Ledger();
    // ASSERT, because the next lines index both entries. They must also come back in the order
    // they were granted.
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_EQ(ledger[0].transactionId, "t-a");
    EXPECT_EQ(ledger[1].time, "later");
    EXPECT_EQ(r.store->GetInt("KELPBucks"), 200);
    bool said = false;
    for (auto& l : log::Captured())
        said = said || l.text.find("kept 2 granted purchases") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace kelp
