// A batch of writes lands whole or not at all, in order, in both stores.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/store/sqlite_store.h"
#include "tests/engine/store/store_test_support.h"

namespace kelp::store_test {
namespace {

// The batch holds an integer, a text and a std::monostate, which stands for removing the key.
// "Coins" comes twice, 5 then 6, so a store that reordered or merged the writes wrongly would end
// on 5.
const std::vector<StoreChange> kBatch = {
    {"Coins", 5}, {"Name", std::string("Kelp")}, {"Gone", std::monostate{}}, {"Coins", 6}};

void ExpectBatchApplied(KeyValueStore& s) {
    EXPECT_EQ(s.GetInt("Coins", -1), 6) << "later writes of a key win";
    EXPECT_EQ(s.GetString("Name"), "Kelp");
    EXPECT_FALSE(s.HasKey("Gone"));
}

TEST(StoreChanges, EveryWriteOfABatchLandsInOrder) {
    auto memory = MakeMemoryStore();
    // Seeded first, so that a missing "Gone" afterwards proves a removal and not merely a key that
    // never existed.
    memory->SetInt("Gone", 1);
    EXPECT_TRUE(memory->ApplyChanges(kBatch));
    ExpectBatchApplied(*memory);

    ScratchDir dir;
    auto opened = OpenSqliteStore(dir.File("store.sqlite"));
    ASSERT_TRUE(opened.store);
    opened.store->SetInt("Gone", 1);
    EXPECT_TRUE(opened.store->ApplyChanges(kBatch));
    ExpectBatchApplied(*opened.store);
    // Closing the store before the second open makes the last check read what reached the file.
    opened.store.reset();
    auto again = OpenSqliteStore(dir.File("store.sqlite"));
    ASSERT_TRUE(again.store);
    ExpectBatchApplied(*again.store);
}

TEST(StoreChanges, ABatchThatFailsPartWayLeavesTheStoreAsItWas) {
    ScratchDir dir;
    const std::string path = dir.File("store.sqlite");
    {
        // This first open also creates the kv table, which the trigger below needs.
        auto opened = OpenSqliteStore(path);
        ASSERT_TRUE(opened.store);
        opened.store->SetInt("Coins", 1);
    }
    // The file refuses one key, as a full disk or a damaged page would refuse some write.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The trigger is stored in the file, so it also binds the store's later connection.
    // RAISE(ABORT) undoes only the refused statement, so the writes before it vanish only if
    // ApplyChanges rolls the batch back.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON kv WHEN NEW.key = 'poison' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    log::SetConsole(false);
    log::ClearCaptured();
    auto opened = OpenSqliteStore(path);
    ASSERT_TRUE(opened.store);
    // The refused key is third: "Coins" and "Lives" must be undone, and "Points" must not land
    // after the failure.
    EXPECT_FALSE(
        opened.store->ApplyChanges({{"Coins", 2}, {"Lives", 3}, {"poison", 1}, {"Points", 4}}));
    EXPECT_EQ(opened.store->GetInt("Coins", -1), 1);
    EXPECT_FALSE(opened.store->HasKey("Lives"));
    EXPECT_FALSE(opened.store->HasKey("Points"));
    EXPECT_EQ(log::CapturedCounts()[2], 1u) << "one error line";
    // The store goes on working.
    EXPECT_TRUE(opened.store->ApplyChanges({{"Coins", 7}}));
    EXPECT_EQ(opened.store->GetInt("Coins", -1), 7);
}

}  // namespace
}  // namespace kelp::store_test
