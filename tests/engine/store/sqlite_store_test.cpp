// The SQLite file backend: what lands on disk, damaged files, and places it cannot write.
#include "engine/store/sqlite_store.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/store/store_test_support.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;
using store_test::LinesAt;
using store_test::RawExec;
using store_test::RawQuery;
using store_test::ReadBytes;
using store_test::ScratchDir;
using store_test::WriteBytes;

class SqliteStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
    }

    std::unique_ptr<KeyValueStore> OpenClean(const std::string& path) {
        SqliteStoreOpenResult r = OpenSqliteStore(path);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.movedAsideTo, "");
        return std::move(r.store);
    }

    ScratchDir dir_;
    std::string path_ = dir_.File("store.db");
};

TEST_F(SqliteStoreTest, ValuesAndDeletionsSurviveReopen) {
    {
        auto s = OpenClean(path_);
        ASSERT_NE(s, nullptr);
        s->SetInt("level", 4);
        s->SetString("🐙 name", "Kelp ✓");
        s->SetInt("", -3);
        s->SetInt("gone", 1);
        s->DeleteKey("gone");
        s->SetInt("retyped", 1);
        s->SetString("retyped", "now text");
    }
    auto s = OpenClean(path_);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetInt("level"), 4);
    EXPECT_EQ(s->GetString("🐙 name"), "Kelp ✓");
    EXPECT_EQ(s->GetInt("", 0), -3);
    EXPECT_FALSE(s->HasKey("gone"));
    EXPECT_EQ(s->GetString("retyped"), "now text");

    s->DeleteAll();
    s.reset();
    s = OpenClean(path_);
    EXPECT_FALSE(s->HasKey("level"));
    EXPECT_FALSE(s->HasKey(""));
    EXPECT_EQ(log::CapturedCounts()[2], 0u);
}

TEST_F(SqliteStoreTest, ValuesKeepSqliteStorageClasses) {
    auto s = OpenClean(path_);
    ASSERT_NE(s, nullptr);
    s->SetInt("int", 12);
    s->SetString("text", "hello");
    s->SetString("numeric text", "12");
    s->Flush();

    auto typeOf = [&](const char* key) {
        return RawQuery(path_,
                        std::string("SELECT typeof(value) FROM kv WHERE key = '") + key + "'");
    };
    EXPECT_EQ(typeOf("int"), "integer");
    EXPECT_EQ(typeOf("text"), "text");
    EXPECT_EQ(typeOf("numeric text"), "text");
    EXPECT_EQ(RawQuery(path_, "PRAGMA journal_mode"), "wal");
}

TEST_F(SqliteStoreTest, FlushPutsWritesIntoTheMainFile) {
    auto s = OpenClean(path_);
    ASSERT_NE(s, nullptr);
    s->SetInt("before flush", 77);
    // The write sits in the WAL until a checkpoint: a copy of the main file alone lacks it.
    std::string copy = dir_.File("copy.db");
    fs::copy_file(path_, copy);
    EXPECT_EQ(RawQuery(copy, "SELECT value FROM kv WHERE key = 'before flush'"), "");

    s->Flush();
    fs::remove(copy);
    fs::remove(copy + "-wal");
    fs::remove(copy + "-shm");
    fs::copy_file(path_, copy);
    EXPECT_EQ(RawQuery(copy, "SELECT value FROM kv WHERE key = 'before flush'"), "77");
}

TEST_F(SqliteStoreTest, ForeignValuesInTheFileReadAsTheDefault) {
    { ASSERT_NE(OpenClean(path_), nullptr); }
    RawExec(path_,
            "INSERT INTO kv VALUES('real', 1.5), ('blob', x'00ff'), ('null', NULL),"
            " ('wide', 4294967296), ('narrow', -2147483649)");
    auto s = OpenClean(path_);
    ASSERT_NE(s, nullptr);

    struct Case {
        const char* key;
        const char* held;
    };
    for (const Case& c : {Case{"real", "real"}, Case{"blob", "blob"}, Case{"null", "null"},
                          Case{"wide", "beyond 32 bits"}, Case{"narrow", "beyond 32 bits"}}) {
        SCOPED_TRACE(c.key);
        log::ClearCaptured();
        EXPECT_TRUE(s->HasKey(c.key));
        EXPECT_EQ(s->GetInt(c.key, -5), -5);
        auto warnings = LinesAt(log::Level::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].text.find(c.held), std::string::npos) << warnings[0].text;
        EXPECT_NE(warnings[0].text.find(c.key), std::string::npos) << warnings[0].text;
    }
    EXPECT_EQ(s->GetString("blob", "d"), "d");
    // Listed, as neither an integer nor a text.
    std::vector<KeyValueStore::Entry> entries = s->Entries();
    ASSERT_EQ(entries.size(), 5u);
    for (const KeyValueStore::Entry& e : entries) {
        SCOPED_TRACE(e.key);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(e.value));
    }
}

TEST_F(SqliteStoreTest, CreatesMissingParentFolders) {
    std::string nested = dir_.File("a/b/c/store.db");
    auto s = OpenClean(nested);
    ASSERT_NE(s, nullptr);
    s->SetInt("x", 1);
    s.reset();
    EXPECT_TRUE(fs::is_regular_file(nested));
}

TEST_F(SqliteStoreTest, FailingSqlDuringPlayIsLoggedAndNeverThrown) {
    auto s = OpenClean(path_);
    ASSERT_NE(s, nullptr);
    s->SetInt("x", 1);
    // Another connection pulls the table away under the store's cached statements.
    RawExec(path_, "DROP TABLE kv");
    log::ClearCaptured();

    EXPECT_NO_THROW({
        s->SetInt("x", 2);
        s->SetString("y", "text");
        EXPECT_EQ(s->GetInt("x", -1), -1);
        EXPECT_EQ(s->GetString("y", "d"), "d");
        EXPECT_FALSE(s->HasKey("x"));
        s->DeleteKey("x");
        s->DeleteAll();
        s->Flush();
    });
    auto errors = LinesAt(log::Level::Error);
    ASSERT_EQ(errors.size(), 7u);  // every call but Flush, which has no table to miss
    EXPECT_NE(errors[0].text.find("no such table"), std::string::npos) << errors[0].text;
    EXPECT_NE(errors[0].text.find("\"x\""), std::string::npos) << errors[0].text;
}

// --- Damaged files --------------------------------------------------------------------------

// What a store held before it was damaged: key -> value as SQLite renders it in text.
using Rows = std::map<std::string, std::string>;

constexpr int kRealKeys = 2004;
constexpr std::size_t kPageSize = 4096;

// Fills a real store with enough rows to span many pages, then closes it.
Rows MakeRealStore(const std::string& path) {
    Rows rows;
    SqliteStoreOpenResult r = OpenSqliteStore(path);
    EXPECT_NE(r.store, nullptr);
    if (!r.store) return rows;
    for (int i = 0; i < kRealKeys; ++i) {
        std::string key = "key" + std::to_string(i);
        std::string value(40, static_cast<char>('a' + i % 26));
        r.store->SetString(key, value);
        rows[key] = value;
    }
    return rows;
}

// Every row of the kv table, read through a connection of the test's own.
Rows RawRows(const std::string& path) {
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &stmt, nullptr) == SQLITE_OK) {
            // Sized by SQLite: a key that junk made may hold a zero byte.
            auto text = [&](int column) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
                return p ? std::string(p, n) : std::string();
            };
            while (sqlite3_step(stmt) == SQLITE_ROW) rows[text(0)] = text(1);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

// Overwrites `n` bytes at `offset` with junk.
void Scribble(const std::string& path, std::size_t offset, std::size_t n, unsigned seed) {
    std::string bytes = ReadBytes(path);
    ASSERT_LE(offset + n, bytes.size());
    bytes.replace(offset, n, RandomBytes(n, seed));
    WriteBytes(path, bytes);
}

// The page in the middle of a store file, as an offset.
std::size_t MiddlePage(const std::string& path) {
    return fs::file_size(path) / kPageSize / 2 * kPageSize;
}

// How much of the original a damaged store gives back.
enum class Expect {
    Everything,          // every key: the damage spared every row
    AllButDamagedPages,  // every key but those on the pages the damage covers
    Some,                // the rows on the pages that are left
    Nothing,             // nothing in the file was a row of the store
};

struct DamageCase {
    const char* name;
    Expect expect;
    std::size_t damagedPages;  // for AllButDamagedPages: how many pages the damage touches
    std::function<Rows(const std::string& path)> make;
    const char* mustKeep = "";     // keys starting with this all come back (when not empty)
    std::size_t rowsPerPage = 90;  // more than a page of this store holds
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<DamageCase> kDamageCases = {
    {"GarbageBytes", Expect::Nothing, 0,
     [](const std::string& p) {
         WriteBytes(p, RandomBytes(16384, 1));
         return Rows{};
     }},
    {"ShortTextFile", Expect::Nothing, 0,
     [](const std::string& p) {
         WriteBytes(p, "not a database\n");
         return Rows{};
     }},
    {"OnePageScribbled", Expect::AllButDamagedPages, 1,
     [](const std::string& p) {
         Rows rows = MakeRealStore(p);
         Scribble(p, MiddlePage(p) + kPageSize / 2, 64, 5);
         return rows;
     }},
    {"OnePageHeaderScribbled", Expect::AllButDamagedPages, 1,
     [](const std::string& p) {
         Rows rows = MakeRealStore(p);
         Scribble(p, MiddlePage(p), 64, 6);
         return rows;
     }},
    {"RootPageScribbledAfterDeletes", Expect::AllButDamagedPages, 1,
     [](const std::string& p) {
         Rows rows = MakeRealStore(p);
         // Deleted without zeroing, so the freed pages still hold the rows: they must stay
         // deleted. With the root page gone, only page-by-page reading finds the rest.
         RawExec(p, "PRAGMA secure_delete=OFF; DELETE FROM kv WHERE key LIKE 'key1%';");
         for (auto it = rows.begin(); it != rows.end();)
             it = it->first.rfind("key1", 0) == 0 ? rows.erase(it) : std::next(it);
         EXPECT_NE(RawQuery(p, "PRAGMA freelist_count"), "0");
         Scribble(p, kPageSize, 64, 8);
         return rows;
     }},
    {"FileHeaderScribbled", Expect::Everything, 0,
     [](const std::string& p) {
         Rows rows = MakeRealStore(p);
         Scribble(p, 0, 64, 7);
         return rows;
     }},
    {"TruncatedToHalf", Expect::Some, 0,
     [](const std::string& p) {
         Rows rows = MakeRealStore(p);
         std::string bytes = ReadBytes(p);
         WriteBytes(p, bytes.substr(0, bytes.size() / 2));
         return rows;
     }},
    {"TruncatedMidPage", Expect::Some, 0,
     [](const std::string& p) {
         Rows rows = MakeRealStore(p);
         std::string bytes = ReadBytes(p);
         EXPECT_GT(bytes.size(), 40000u);
         WriteBytes(p, bytes.substr(0, bytes.size() * 2 / 5 + 100));
         return rows;
     }},
    {"ScribbledPages", Expect::AllButDamagedPages, 3,
     [](const std::string& p) {
         Rows rows = MakeRealStore(p);
         Scribble(p, fs::file_size(p) / 2, 8192, 2);
         return rows;
     }},
    {"ScribbledWithLiveWal", Expect::Some, 0,
     [](const std::string& p) {
         // As a crash leaves it: recent writes still in the WAL beside the main file.
         Rows rows;
         std::string source = p + ".source";
         SqliteStoreOpenResult r = OpenSqliteStore(source);
         EXPECT_NE(r.store, nullptr);
         if (!r.store) return rows;
         for (int i = 0; i < 2000; ++i) {
             r.store->SetInt("key" + std::to_string(i), i);
             rows["key" + std::to_string(i)] = std::to_string(i);
         }
         r.store->Flush();
         for (int i = 0; i < 100; ++i) {
             r.store->SetInt("late" + std::to_string(i), i);
             rows["late" + std::to_string(i)] = std::to_string(i);
         }
         // Junk over everything past the first page; most of it is not shadowed by the WAL.
         std::string bytes = ReadBytes(source);
         EXPECT_GT(bytes.size(), 20000u);
         bytes.replace(4096, bytes.size() - 4096, RandomBytes(bytes.size() - 4096, 3));
         WriteBytes(p, bytes);
         WriteBytes(p + "-wal", ReadBytes(source + "-wal"));
         EXPECT_GT(fs::file_size(p + "-wal"), 0u);
         return rows;
     },
     // Every page the late writes touched has its newest image in the log.
     "late", 400},
    {"ForeignTable", Expect::Nothing, 0,
     [](const std::string& p) {
         RawExec(p, "CREATE TABLE kv(a, b, c)");
         RawExec(p, "INSERT INTO kv VALUES('x', 'y', 'z')");
         return Rows{};
     }},
};

// `<path>.damaged-YYYYMMDD-HHMMSS`
bool IsAsideName(const std::string& aside, const std::string& path) {
    const std::string prefix = path + ".damaged-";
    if (aside.size() != prefix.size() + 15 || aside.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < aside.size(); ++i) {
        bool dash = i == prefix.size() + 8;
        if (dash ? aside[i] != '-' : !std::isdigit(static_cast<unsigned char>(aside[i])))
            return false;
    }
    return true;
}

struct RecoveryCounts {
    long recovered = -1;  // -1: the line has no counts
    long lost = -1;
    long unreadablePages = 0;
};

// The number right after `label` in `line`, or -1.
long NumberAfter(const std::string& line, const std::string& label) {
    std::size_t at = line.find(label);
    if (at == std::string::npos) return -1;
    at += label.size();
    std::size_t end = at;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    return end == at ? -1 : std::stol(line.substr(at, end - at));
}

// "recovered R keys, lost L[ and whatever the P unreadable pages held]"
RecoveryCounts CountsIn(const std::string& line) {
    RecoveryCounts c;
    c.recovered = NumberAfter(line, "recovered ");
    if (line.find(" keys, lost ") == std::string::npos) c.recovered = -1;
    c.lost = NumberAfter(line, " keys, lost ");
    c.unreadablePages = std::max(0L, NumberAfter(line, "and whatever the "));
    return c;
}

class DamagedFileTest : public SqliteStoreTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, IsMovedAsideUntouchedAndItsReadableRowsRecovered) {
    const DamageCase& c = GetParam();
    const Rows original = c.make(path_);
    if (HasFailure()) return;
    std::vector<std::pair<std::string, std::string>> originals;  // suffix, bytes
    for (const char* suffix : {"", "-wal", "-shm"})
        if (fs::exists(path_ + suffix)) originals.emplace_back(suffix, ReadBytes(path_ + suffix));
    log::ClearCaptured();

    SqliteStoreOpenResult r = OpenSqliteStore(path_);
    ASSERT_NE(r.store, nullptr) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(IsAsideName(r.movedAsideTo, path_)) << r.movedAsideTo;

    for (const auto& [suffix, bytes] : originals) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(ReadBytes(r.movedAsideTo + suffix), bytes);
    }

    // One line, naming both files and the counts.
    auto errors = LinesAt(log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    const std::string& line = errors[0].text;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(line.find(path_), std::string::npos) << line;
    EXPECT_NE(line.find(r.movedAsideTo), std::string::npos) << line;
    const RecoveryCounts counts = CountsIn(line);
    ASSERT_GE(counts.recovered, 0) << line;

    // The fresh store works, and is sound when opened again.
    r.store->SetInt("fresh", 5);
    EXPECT_EQ(r.store->GetInt("fresh"), 5);
    r.store.reset();
    auto again = OpenClean(path_);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInt("fresh"), 5);
    again.reset();

    Rows recovered = RawRows(path_);
    recovered.erase("fresh");
    EXPECT_EQ(recovered.size(), static_cast<std::size_t>(counts.recovered)) << line;
    std::size_t right = 0;
    for (const auto& [key, value] : recovered) {
        auto it = original.find(key);
        if (it != original.end() && it->second == value) ++right;
    }
    const std::size_t wrong = recovered.size() - right;
    const std::size_t missing = original.size() - right;
    // Every row on a page that still reads comes back: what is missing was on a page the log
    // line counts as unreadable, was counted as lost, or came back with junk where the damage
    // fell inside it.
    const std::size_t perPage = c.rowsPerPage;
    EXPECT_LE(missing, perPage * static_cast<std::size_t>(counts.unreadablePages) +
                           static_cast<std::size_t>(counts.lost) + wrong)
        << line;
    switch (c.expect) {
        case Expect::Everything:
            EXPECT_EQ(right, original.size()) << line;
            EXPECT_EQ(wrong, 0u) << line;
            EXPECT_EQ(counts.lost, 0) << line;
            EXPECT_EQ(counts.unreadablePages, 0) << line;
            break;
        case Expect::AllButDamagedPages:
            EXPECT_LE(missing, perPage * c.damagedPages) << line;
            EXPECT_LE(static_cast<std::size_t>(counts.unreadablePages), c.damagedPages) << line;
            EXPECT_LE(wrong, 2 * c.damagedPages) << line;
            break;
        case Expect::Some:
            EXPECT_GT(right, 0u) << line;
            EXPECT_GT(counts.unreadablePages, 0) << line;
            break;
        case Expect::Nothing:
            EXPECT_EQ(recovered.size(), 0u) << line;
            break;
    }
    if (*c.mustKeep) {
        for (const auto& [key, value] : original) {
            if (key.rfind(c.mustKeep, 0) != 0) continue;
            auto it = recovered.find(key);
            EXPECT_TRUE(it != recovered.end() && it->second == value) << key << " " << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedFileTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStoreTest, RandomDamageNeverCrashesAndIsAlwaysCounted) {
    // Damage of every size anywhere, cut-offs, and both together, in a closed store's file or in
    // either file of one a crash left with a live WAL: the store always opens, with one line
    // whose count is what the fresh store holds, and nothing it holds is invented. (Where the
    // log is damaged, the rows come back as they were before it, deleted ones too: that is
    // what the files still say.)
    struct Source {
        Rows rows;  // every key the store ever held
        std::string main, wal;
    };
    std::vector<Source> sources(2);
    {
        const std::string closed = dir_.File("closed.db");
        sources[0].rows = MakeRealStore(closed);
        sources[0].main = ReadBytes(closed);
    }
    {
        const std::string live = dir_.File("live.db");
        SqliteStoreOpenResult r = OpenSqliteStore(live);
        ASSERT_NE(r.store, nullptr);
        Rows& rows = sources[1].rows;
        for (int i = 0; i < 1500; ++i) r.store->SetString("k" + std::to_string(i), "early");
        r.store->Flush();
        for (int i = 0; i < 1500; i += 3) r.store->SetString("k" + std::to_string(i), "late");
        for (int i = 1; i < 1500; i += 7) r.store->DeleteKey("k" + std::to_string(i));
        for (int i = 0; i < 1500; ++i) rows["k" + std::to_string(i)] = "";
        sources[1].main = ReadBytes(live);
        sources[1].wal = ReadBytes(live + "-wal");
        ASSERT_GT(sources[1].wal.size(), 0u);
    }
    auto damage = [](std::string& bytes, std::mt19937& rng) {
        if (bytes.empty()) return;
        for (int hits = 1 + static_cast<int>(rng() % 4); hits > 0; --hits) {
            std::size_t size = std::size_t{1} << (rng() % 14);
            std::size_t at = rng() % bytes.size();
            size = std::min(size, bytes.size() - at);
            bytes.replace(at, size, RandomBytes(size, static_cast<unsigned>(rng())));
        }
        if (rng() % 3 == 0) bytes.resize(rng() % bytes.size());
    };
    const fs::path scratch = dir_.path() / "round";
    const std::string path = (scratch / "store.db").string();
    std::mt19937 rng(20250101);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Source& source = sources[rng() % sources.size()];
        std::string main = source.main, wal = source.wal;
        switch (wal.empty() ? 0 : rng() % 3) {
            case 0:
                damage(main, rng);
                break;
            case 1:
                damage(wal, rng);
                break;
            default:
                damage(main, rng);
                damage(wal, rng);
                break;
        }
        fs::remove_all(scratch);
        fs::create_directory(scratch);
        WriteBytes(path, main);
        if (!source.wal.empty()) WriteBytes(path + "-wal", wal);
        log::ClearCaptured();

        SqliteStoreOpenResult r = OpenSqliteStore(path);
        ASSERT_NE(r.store, nullptr) << r.error;
        r.store.reset();
        auto errors = LinesAt(log::Level::Error);
        if (r.movedAsideTo.empty()) {
            // The damage missed everything the check looks at.
            EXPECT_EQ(errors.size(), 0u);
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(ReadBytes(r.movedAsideTo), main);
        if (!source.wal.empty()) {
            EXPECT_EQ(ReadBytes(r.movedAsideTo + "-wal"), wal);
        }
        const RecoveryCounts counts = CountsIn(errors[0].text);
        Rows recovered = RawRows(path);
        EXPECT_EQ(static_cast<long>(recovered.size()), counts.recovered) << errors[0].text;
        std::size_t unknown = 0;
        for (const auto& [key, value] : recovered) unknown += source.rows.count(key) == 0;
        // Junk bytes can pass for a key only where they fall inside one.
        EXPECT_LE(unknown, 8u) << errors[0].text;
    }
}

std::string StampAt(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

TEST_F(SqliteStoreTest, TakenAsideNameGetsACounterAndNothingIsOverwritten) {
    // Occupy the names for the next few seconds, whichever one the open lands on.
    std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    for (int s = -1; s <= 5; ++s) {
        taken.push_back(path_ + ".damaged-" + StampAt(now + s));
        WriteBytes(taken.back(), "earlier " + taken.back());
    }
    WriteBytes(path_, RandomBytes(4096, 4));
    std::string damaged = ReadBytes(path_);

    SqliteStoreOpenResult r = OpenSqliteStore(path_);
    ASSERT_NE(r.store, nullptr) << r.error;
    bool counted = false;
    for (const auto& t : taken) counted = counted || r.movedAsideTo == t + "-1";
    EXPECT_TRUE(counted) << r.movedAsideTo;
    EXPECT_EQ(ReadBytes(r.movedAsideTo), damaged);
    for (const auto& t : taken) EXPECT_EQ(ReadBytes(t), "earlier " + t);
}

TEST_F(SqliteStoreTest, SoundFilesAreNotMovedAside) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::size_t keys;    // what the opened store holds
        const char* logged;  // in the one information line; null: no line
    };
    const std::vector<Case> cases = {
        {"existing store", [&] { MakeRealStore(path_); }, kRealKeys, nullptr},
        {"empty file", [&] { WriteBytes(path_, ""); }, 0,
         "is empty (0 bytes); starting a new store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path_);
        c.make();
        log::ClearCaptured();
        auto s = OpenClean(path_);
        ASSERT_NE(s, nullptr);
        s->SetInt("k", 1);
        EXPECT_EQ(s->GetInt("k"), 1);
        EXPECT_EQ(s->WriteProblem(), "");
        EXPECT_EQ(log::CapturedCounts()[2], 0u);
        EXPECT_EQ(log::CapturedCounts()[1], 0u);
        auto infos = LinesAt(log::Level::Info);
        ASSERT_EQ(infos.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_NE(infos[0].text.find(c.logged), std::string::npos) << infos[0].text;
        }
        s.reset();
        EXPECT_EQ(RawRows(path_).size(), c.keys + 1);
    }
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().string().find(".damaged-"), std::string::npos) << entry.path();
}

// --- Files that cannot be written ----------------------------------------------------------

// What a store that cannot save did, as seen from inside the process that used it.
struct ReadOnlyRun {
    bool opened = false;
    std::string openError;
    std::string problem;
    std::string status;
    int32_t coins = 0;
    std::string name;
    bool hasNewKey = false;
    std::vector<std::string> errors;  // error lines logged from opening on
    std::vector<std::string> infos;
};

// Opens the store, tries a hundred and more writes of every kind, and reads.
ReadOnlyRun UseStoreThatCannotSave(const std::string& path) {
    ReadOnlyRun run;
    log::SetConsole(false);
    log::ClearCaptured();
    SqliteStoreOpenResult r = OpenSqliteStore(path);
    run.opened = r.store != nullptr;
    run.openError = r.error;
    if (r.store) {
        for (int i = 0; i < 100; ++i) r.store->SetInt("coins", i);
        r.store->SetString("new", "text");
        r.store->DeleteKey("name");
        r.store->DeleteAll();
        r.store->Flush();
        run.problem = r.store->WriteProblem();
        run.status = std::string(WriteStatusName(*r.store));
        run.coins = r.store->GetInt("coins", -1);
        run.name = r.store->GetString("name", "none");
        run.hasNewKey = r.store->HasKey("new");
    }
    for (const auto& line : log::Captured()) {
        if (line.level == log::Level::Error) run.errors.push_back(line.text);
        if (line.level == log::Level::Info) run.infos.push_back(line.text);
    }
    return run;
}

// The fields of a run, one a line, as they cross from the child to the parent.
std::string Encode(const ReadOnlyRun& run) {
    auto field = [](const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\n' ? ' ' : c;
        return out + "\n";
    };
    std::string out = field(run.opened ? "1" : "0") + field(run.openError) + field(run.problem) +
                      field(run.status) + field(std::to_string(run.coins)) + field(run.name) +
                      field(run.hasNewKey ? "1" : "0") + field(std::to_string(run.errors.size()));
    for (const auto& e : run.errors) out += field(e);
    out += field(std::to_string(run.infos.size()));
    for (const auto& i : run.infos) out += field(i);
    return out;
}

ReadOnlyRun Decode(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    auto next = [&] {
        std::getline(in, line);
        return line;
    };
    ReadOnlyRun run;
    run.opened = next() == "1";
    run.openError = next();
    run.problem = next();
    run.status = next();
    run.coins = std::atoi(next().c_str());
    run.name = next();
    run.hasNewKey = next() == "1";
    for (int n = std::atoi(next().c_str()); n > 0; --n) run.errors.push_back(next());
    for (int n = std::atoi(next().c_str()); n > 0; --n) run.infos.push_back(next());
    return run;
}

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process and returns what it returned. With `giveUpRoot`, a child
// running as root (as the tests do in CI, where file permissions stop nothing) first becomes
// an unprivileged user; empty when it cannot.
std::optional<std::string> RunInChild(const std::function<std::string()>& body, bool giveUpRoot) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return std::nullopt;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (giveUpRoot && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(77);
        std::string out = body();
        for (std::size_t done = 0; done < out.size();) {
            ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) ::_exit(1);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
    return text;
}

TEST_F(SqliteStoreTest, AStoreThatCannotBeWrittenSaysSoOnceAndStillReads) {
    struct Case {
        const char* name;
        fs::perms folder;
        fs::perms file;
        bool empty;                // a 0-byte file instead of a store with keys
        const char* reason;        // in the write problem
        bool newerWriter = false;  // the header says only a later SQLite may write the file
    };
    const auto kOpenFolder = fs::perms::all;
    const auto kClosedFolder = fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    const auto kOpenFile = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read |
                           fs::perms::others_write;
    const auto kClosedFile = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const std::vector<Case> cases = {
        {"read-only file", kOpenFolder, kClosedFile, false, "is read-only"},
        {"folder that cannot be written", kClosedFolder, kOpenFile, false, "cannot be written"},
        {"read-only file in such a folder", kClosedFolder, kClosedFile, false, "is read-only"},
        {"empty read-only file", kOpenFolder, kClosedFile, true, "is read-only"},
        {"file only a later SQLite may write", kOpenFolder, kOpenFile, false, "cannot be written",
         true},
    };
    // The child, no longer root, must reach the folders.
    fs::permissions(dir_.path(), kClosedFolder);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_.File("case" + std::to_string(n++));
        const std::string path = folder + "/store.sqlite";
        fs::create_directory(folder);
        if (c.empty) {
            WriteBytes(path, "");
        } else {
            auto s = OpenClean(path);
            ASSERT_NE(s, nullptr);
            s->SetInt("coins", 12);
            s->SetString("name", "Kelp");
        }
        ASSERT_FALSE(fs::exists(path + "-wal"));  // closed cleanly: the file holds everything
        if (c.newerWriter) {
            std::string bytes = ReadBytes(path);
            bytes[18] = 3;  // the file format's write version
            WriteBytes(path, bytes);
        }
        const std::string before = ReadBytes(path);
        fs::permissions(path, c.file);
        fs::permissions(folder, c.folder);

        std::optional<std::string> out =
            RunInChild([&] { return Encode(UseStoreThatCannotSave(path)); }, true);
        fs::permissions(folder, fs::perms::all);
        fs::permissions(path, kOpenFile);
        if (!out) GTEST_SKIP() << "cannot give up root here";
        std::optional<ReadOnlyRun> run = Decode(*out);

        ASSERT_TRUE(run->opened) << run->openError;
        EXPECT_NE(run->problem.find(c.reason), std::string::npos) << run->problem;
        EXPECT_NE(
            run->problem.find(c.folder == kClosedFolder && c.file == kOpenFile ? folder : path),
            std::string::npos)
            << run->problem;
        EXPECT_EQ(run->status, "read-only");
        // One line for the whole run, however many writes were refused, and it is the problem.
        ASSERT_EQ(run->errors.size(), 1u) << ::testing::PrintToString(run->errors);
        EXPECT_NE(run->errors[0].find(run->problem), std::string::npos) << run->errors[0];
        // Reads give what the file holds; no write landed, not even for this run.
        EXPECT_EQ(run->coins, c.empty ? -1 : 12);
        EXPECT_EQ(run->name, c.empty ? "none" : "Kelp");
        EXPECT_FALSE(run->hasNewKey);
        EXPECT_EQ(ReadBytes(path), before);
        if (c.empty) {
            ASSERT_EQ(run->infos.size(), 1u);
            EXPECT_NE(run->infos[0].find("empty"), std::string::npos) << run->infos[0];
        }
    }
}

TEST_F(SqliteStoreTest, WritesRefusedDuringPlayAreLoggedOnceUntilOneLands) {
    // In a child: a limit on file size, which binds root too, stands for a disk that fills up
    // or fails while the game runs.
    std::optional<std::string> out = RunInChild(
        [&] {
            std::string report;
            auto say = [&](const std::string& what) { report += what + "\n"; };
            log::SetConsole(false);
            std::signal(SIGXFSZ, SIG_IGN);
            SqliteStoreOpenResult r = OpenSqliteStore(path_);
            if (!r.store) return "cannot open: " + r.error;
            r.store->SetInt("coins", 1);
            r.store->Flush();
            say("before=" + r.store->WriteProblem());
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit open = limit;
            limit.rlim_cur = 0;  // not a byte more, into any file
            ::setrlimit(RLIMIT_FSIZE, &limit);
            log::ClearCaptured();
            for (int i = 0; i < 50; ++i) r.store->SetInt("coins", 100 + i);
            r.store->SetString("name", "Kelp");
            r.store->DeleteKey("coins");
            r.store->DeleteAll();
            say("errors=" + std::to_string(LinesAt(log::Level::Error).size()));
            for (const auto& line : LinesAt(log::Level::Error)) say("line=" + line.text);
            say("problem=" + r.store->WriteProblem());
            say("status=" + std::string(WriteStatusName(*r.store)));
            say("coins=" + std::to_string(r.store->GetInt("coins", -1)));
            // Room again: the next write lands and the problem is gone.
            ::setrlimit(RLIMIT_FSIZE, &open);
            r.store->SetInt("coins", 2);
            say("after=" + r.store->WriteProblem());
            say("status after=" + std::string(WriteStatusName(*r.store)));
            say("coins after=" + std::to_string(r.store->GetInt("coins", -1)));
            say("errors after=" + std::to_string(LinesAt(log::Level::Error).size()));
            return report;
        },
        false);
    ASSERT_TRUE(out.has_value());
    const std::string& report = *out;
    // A whole line of the report, or the start of one with `prefix`.
    auto has = [&](const std::string& line, bool prefix = false) {
        EXPECT_NE(("\n" + report).find("\n" + line + (prefix ? "" : "\n")), std::string::npos)
            << line << " in:\n"
            << report;
    };
    has("before=");
    has("errors=1");  // one line for 53 refused writes
    has("line=store: cannot write key \"coins\" in " + path_, true);
    has("problem=the save file " + path_ + " refuses writes", true);
    has("status=read-only");
    has("coins=1");  // reads still work, and give what was saved
    has("after=");
    has("status after=ok");
    has("coins after=2");
    has("errors after=1");
}

// --- Places no file can be created ----------------------------------------------------------

TEST_F(SqliteStoreTest, UnwritableLocationGivesAnErrorAndNoStore) {
    WriteBytes(dir_.File("plain-file"), "x");
    fs::create_directory(dir_.File("a-folder"));
    struct Case {
        const char* name;
        std::string path;
    };
    std::vector<Case> cases = {
        {"parent is a file", dir_.File("plain-file/store.db")},
        {"parent of parent is a file", dir_.File("plain-file/sub/store.db")},
        {"path is a folder", dir_.File("a-folder")},
    };
    if (::geteuid() != 0) {  // permissions do not stop root
        fs::create_directory(dir_.File("read-only"));
        fs::permissions(dir_.File("read-only"), fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({"read-only folder", dir_.File("read-only/store.db")});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqliteStoreOpenResult r = OpenSqliteStore(c.path);
        EXPECT_EQ(r.store, nullptr);
        EXPECT_EQ(r.movedAsideTo, "");
        EXPECT_NE(r.error, "");
    }
    EXPECT_TRUE(fs::is_directory(dir_.File("a-folder")));
    EXPECT_EQ(ReadBytes(dir_.File("plain-file")), "x");
    if (::geteuid() != 0) fs::permissions(dir_.File("read-only"), fs::perms::owner_all);
}

}  // namespace
}  // namespace kelp
