// Behaviour every store backend shares, run against the memory store and the SQLite file.
#include "engine/store/key_value_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/store/sqlite_store.h"
#include "tests/engine/store/store_test_support.h"

namespace kelp {
namespace {

using store_test::LinesAt;
using store_test::ScratchDir;

// Holds every backend to one set of behaviours: each typed test body runs once on the memory store
// and once on a SQLite file. SetUp clears the captured log and opens a store, the body works
// through the KeyValueStore interface, and TearDown fails the test if an error was logged.
// Warnings are part of what is checked, since a read of the wrong type returns the default and
// also logs one. The last test leaves the fixture and follows the store that an Engine holds
// through replacement.
struct MemoryBackend {
    std::unique_ptr<KeyValueStore> Open() { return MakeMemoryStore(); }
};

struct SqliteBackend {
    ScratchDir dir;
    std::unique_ptr<KeyValueStore> Open() {
        SqliteStoreOpenResult r = OpenSqliteStore(dir.File("store.db"));
        EXPECT_EQ(r.error, "");
        // The file is new in its scratch directory, so opening it must not take the damaged-file
        // path.
        EXPECT_EQ(r.movedAsideTo, "");
        return std::move(r.store);
    }
};

// Gives the typed suites readable names, such as KeyValueStoreTest/Memory, in place of an index.
struct BackendNames {
    template <class T>
    static std::string GetName(int) {
        // Every type but MemoryBackend is called "Sqlite", so a third backend needs its own branch
        // here to be told apart.
        return std::is_same_v<T, MemoryBackend> ? "Memory" : "Sqlite";
    }
};

template <class Backend>
class KeyValueStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        store_ = backend_.Open();
        // A fatal failure in SetUp keeps the test body from running, which is why the bodies
        // dereference store_ without a check.
        ASSERT_NE(store_, nullptr);
    }
    // Nothing these tests do is a failure worth an error line.
    void TearDown() override { EXPECT_EQ(log::CapturedCounts()[2], 0u); }

    // Counts all warnings since SetUp, not since the last call, so a test that triggers several
    // has to expect their sum.
    static std::size_t Warnings() { return log::CapturedCounts()[1]; }

    // Must stay above store_: destruction runs in reverse, so the store is closed before the
    // SQLite backend's directory goes.
    Backend backend_;
    std::unique_ptr<KeyValueStore> store_;
};

using Backends = ::testing::Types<MemoryBackend, SqliteBackend>;
TYPED_TEST_SUITE(KeyValueStoreTest, Backends, BackendNames);

// The length is given because a plain literal would end at the zero byte and leave just "nul". The
// 10 bytes are 3 for "nul", 1 zero and 6 for "inside".
const std::string kNulKey("nul\0inside", 10);

TYPED_TEST(KeyValueStoreTest, AbsentKeyGivesTheDefaultSilently) {
    KeyValueStore& s = *this->store_;
    EXPECT_FALSE(s.HasKey("missing"));
    EXPECT_EQ(s.GetInt("missing"), 0);
    EXPECT_EQ(s.GetInt("missing", -7), -7);
    EXPECT_EQ(s.GetString("missing"), "");
    EXPECT_EQ(s.GetString("missing", "fallback"), "fallback");
    // An absent key is an ordinary case and stays silent, unlike a key that holds the other type.
    EXPECT_EQ(this->Warnings(), 0u);
}

TYPED_TEST(KeyValueStoreTest, IntegersRoundTripUnderAnyKey) {
    struct Case {
        std::string key;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"zero", 0},
        {"one", 1},
        {"minus one", -1},
        {"min", std::numeric_limits<int32_t>::min()},
        {"max", std::numeric_limits<int32_t>::max()},
        {"", 42},
        {"ключ/über/🐙", 7},
        {"with \"quotes\" and 'ticks'; DROP TABLE kv", 9},
        {kNulKey, 11},
        {"nul", 12},  // must not collide with the key above that it prefixes
    };
    KeyValueStore& s = *this->store_;
    for (const Case& c : cases) s.SetInt(c.key, c.value);
    // Read back after all writes, so that keys clobbering each other would show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(s.HasKey(c.key));
        // 12345 is no case's value, so a lost key cannot pass. With the usual default of 0, the
        // "zero" case would pass even if its write had vanished.
        EXPECT_EQ(s.GetInt(c.key, 12345), c.value);
    }
    EXPECT_EQ(this->Warnings(), 0u);
}

TYPED_TEST(KeyValueStoreTest, TextsRoundTripUnchanged) {
    struct Case {
        std::string key;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"plain", "level-3"},
        {"unicode", "ünïcødé ✓ 日本語 🐙"},
        {"", "value under the empty key"},
        {"🐙", "key is one emoji"},
        {"digits", "0123"},  // looks like a number, must stay a text
        {"embedded nul", std::string("a\0b", 3)},
        {"long", std::string(100000, 'x')},
    };
    KeyValueStore& s = *this->store_;
    for (const Case& c : cases) s.SetString(c.key, c.value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(s.HasKey(c.key));
        // The default differs from every stored text, so the empty text must really be found and
        // not just replaced by an empty default.
        EXPECT_EQ(s.GetString(c.key, "default"), c.value);
    }
    EXPECT_EQ(this->Warnings(), 0u);
}

TYPED_TEST(KeyValueStoreTest, WrongTypeReadGivesTheDefaultAndOneWarning) {
    KeyValueStore& s = *this->store_;
    s.SetInt("coins", 250);
    s.SetString("name", "Kelp");

    EXPECT_EQ(s.GetString("coins", "none"), "none");
    EXPECT_EQ(s.GetInt("name", -1), -1);

    auto warnings = LinesAt(log::Level::Warning);
    // ASSERT, since both lines are indexed below. They come in the order of the reads: "coins"
    // first, then "name".
    ASSERT_EQ(warnings.size(), 2u);
    // Each line names the key and both types.
    for (const auto& [line, key] :
         {std::pair{warnings[0].text, "\"coins\""}, std::pair{warnings[1].text, "\"name\""}}) {
        // The key is searched for with its quotes, so the line has to quote it and not just
        // contain the word.
        EXPECT_NE(line.find(key), std::string::npos) << line;
        EXPECT_NE(line.find("integer"), std::string::npos) << line;
        EXPECT_NE(line.find("text"), std::string::npos) << line;
    }
    // The read left the values alone.
    EXPECT_EQ(s.GetInt("coins"), 250);
    EXPECT_EQ(s.GetString("name"), "Kelp");
}

TYPED_TEST(KeyValueStoreTest, OverwriteReplacesValueAndType) {
    KeyValueStore& s = *this->store_;
    s.SetInt("a", 1);
    s.SetInt("a", 2);
    EXPECT_EQ(s.GetInt("a"), 2);

    s.SetInt("b", 5);
    s.SetString("b", "five");
    EXPECT_EQ(s.GetString("b"), "five");
    // The integer 5 must be gone, not kept beside the text: a store holding one value per type
    // would return 5 here.
    EXPECT_EQ(s.GetInt("b", -1), -1);

    s.SetString("c", "three");
    s.SetInt("c", 3);
    EXPECT_EQ(s.GetInt("c"), 3);
    EXPECT_EQ(s.GetString("c", "dflt"), "dflt");

    // One warning from GetInt on "b" and one from GetString on "c". The overwrites themselves,
    // type changes included, add none.
    EXPECT_EQ(this->Warnings(), 2u);
}

TYPED_TEST(KeyValueStoreTest, DeleteKeyRemovesOnlyThatKey) {
    KeyValueStore& s = *this->store_;
    s.SetInt("a", 1);
    s.SetString("b", "two");
    s.DeleteKey("a");
    // Deleting a key that was never set is no problem: no warning is expected below, and an error
    // would fail TearDown.
    s.DeleteKey("never set");

    EXPECT_FALSE(s.HasKey("a"));
    EXPECT_EQ(s.GetInt("a", -1), -1);
    EXPECT_EQ(s.GetString("b"), "two");
    EXPECT_EQ(this->Warnings(), 0u);
}

TYPED_TEST(KeyValueStoreTest, DeleteAllEmptiesTheStoreWhichStaysUsable) {
    KeyValueStore& s = *this->store_;
    for (int i = 0; i < 50; ++i) s.SetInt("k" + std::to_string(i), i);
    s.SetString("", "text");
    s.DeleteAll();

    for (int i = 0; i < 50; ++i) EXPECT_FALSE(s.HasKey("k" + std::to_string(i))) << i;
    EXPECT_FALSE(s.HasKey(""));

    // Reuses a key that was just deleted and held 1 before, so 99 shows that the new write took
    // effect.
    s.SetInt("k1", 99);
    EXPECT_EQ(s.GetInt("k1"), 99);
}

TYPED_TEST(KeyValueStoreTest, AWorkingStoreHasNoWriteProblem) {
    KeyValueStore& s = *this->store_;
    EXPECT_EQ(s.WriteProblem(), "");
    s.SetInt("a", 1);
    s.DeleteAll();
    // Checked again after a write and a DeleteAll, as an empty text before any write would say
    // little.
    EXPECT_EQ(s.WriteProblem(), "");
    EXPECT_EQ(WriteStatusName(s), "ok");
}

TYPED_TEST(KeyValueStoreTest, EntriesListEveryKeyWithItsValueInKeyOrder) {
    KeyValueStore& s = *this->store_;
    EXPECT_TRUE(s.Entries().empty());
    s.SetInt("b", 2);
    s.SetString("a", "ünï");
    s.SetString("c", "text first");
    s.SetInt("c", -3);  // a text replaced by an integer
    s.SetInt(kNulKey, 11);
    s.SetString("gone", "x");
    s.DeleteKey("gone");
    using E = KeyValueStore::Entry;
    // Sorted by key, not by time of writing: "b" was set before "a". The retyped "c" appears once,
    // with its integer, and the deleted "gone" is left out.
    std::vector<E> expected = {{"a", std::string("ünï")}, {"b", 2}, {"c", -3}, {kNulKey, 11}};
    EXPECT_EQ(s.Entries(), expected);
    s.DeleteAll();
    EXPECT_TRUE(s.Entries().empty());
}

// Calls LocalStore anew for each step instead of keeping a reference, because SetLocalStore
// changes which store it returns.
TEST(LocalStoreTest, StartsAsAWorkingStoreAndCanBeReplaced) {
    auto engine = std::make_unique<Engine>();
    LocalStore(*engine).SetInt("local", 1);
    EXPECT_EQ(LocalStore(*engine).GetInt("local"), 1);

    auto replacement = MakeMemoryStore();
    replacement->SetInt("local", 2);
    SetLocalStore(*engine, std::move(replacement));
    EXPECT_EQ(LocalStore(*engine).GetInt("local"), 2);

    // Null never leaves the game without a store.
    SetLocalStore(*engine, nullptr);
    // Passing null gives an empty store: the 2 from the replacement is gone, and the write below
    // shows that the new store works.
    EXPECT_FALSE(LocalStore(*engine).HasKey("local"));
    LocalStore(*engine).SetInt("local", 3);
    EXPECT_EQ(LocalStore(*engine).GetInt("local"), 3);

    // Each engine has a store of its own.
    Engine other;
    // The first engine holds "local" = 3 at this point, so a store shared between engines would
    // show the key here.
    EXPECT_FALSE(LocalStore(other).HasKey("local"));
}

}  // namespace
}  // namespace kelp
