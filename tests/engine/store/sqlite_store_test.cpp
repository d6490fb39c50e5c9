// The SQLite file backend: what lands on disk, damaged files, and places it cannot write.
#include "engine/store/sqlite_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <functional>
#include <random>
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

// Fills a real store with enough rows to span many pages, then closes it.
void MakeRealStore(const std::string& path) {
    SqliteStoreOpenResult r = OpenSqliteStore(path);
    ASSERT_NE(r.store, nullptr);
    for (int i = 0; i < 2000; ++i)
        r.store->SetString("key" + std::to_string(i), std::string(40, 'a' + i % 26));
}

struct DamageCase {
    const char* name;
    std::function<void(const std::string& path)> make;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

const std::vector<DamageCase> kDamageCases = {
    {"GarbageBytes", [](const std::string& p) { WriteBytes(p, RandomBytes(16384, 1)); }},
    {"ShortTextFile", [](const std::string& p) { WriteBytes(p, "not a database\n"); }},
    {"TruncatedDatabase",
     [](const std::string& p) {
         MakeRealStore(p);
         std::string bytes = ReadBytes(p);
         ASSERT_GT(bytes.size(), 40000u);
         WriteBytes(p, bytes.substr(0, bytes.size() * 2 / 5 + 100));
     }},
    {"ScribbledPages",
     [](const std::string& p) {
         MakeRealStore(p);
         std::string bytes = ReadBytes(p);
         ASSERT_GT(bytes.size(), 40000u);
         std::string junk = RandomBytes(8192, 2);
         bytes.replace(bytes.size() / 2, junk.size(), junk);
         WriteBytes(p, bytes);
     }},
    {"ScribbledWithLiveWal",
     [](const std::string& p) {
         // As a crash leaves it: recent writes still in the WAL beside the main file.
         std::string source = p + ".source";
         SqliteStoreOpenResult r = OpenSqliteStore(source);
         ASSERT_NE(r.store, nullptr);
         for (int i = 0; i < 2000; ++i) r.store->SetInt("key" + std::to_string(i), i);
         r.store->Flush();
         for (int i = 0; i < 100; ++i) r.store->SetInt("late" + std::to_string(i), i);
         // Junk over everything past the first page; most of it is not shadowed by the WAL.
         std::string bytes = ReadBytes(source);
         ASSERT_GT(bytes.size(), 20000u);
         bytes.replace(4096, bytes.size() - 4096, RandomBytes(bytes.size() - 4096, 3));
         WriteBytes(p, bytes);
         WriteBytes(p + "-wal", ReadBytes(source + "-wal"));
         ASSERT_GT(fs::file_size(p + "-wal"), 0u);
     }},
    {"ForeignTable", [](const std::string& p) { RawExec(p, "CREATE TABLE kv(a, b, c)"); }},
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

class DamagedFileTest : public SqliteStoreTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, IsMovedAsideUntouchedAndAFreshStoreStarts) {
    GetParam().make(path_);
    if (HasFatalFailure()) return;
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

    auto errors = LinesAt(log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find(path_), std::string::npos) << errors[0].text;
    EXPECT_NE(errors[0].text.find(r.movedAsideTo), std::string::npos) << errors[0].text;

    // The fresh store starts empty, works, and is sound when opened again.
    EXPECT_FALSE(r.store->HasKey("key1"));
    r.store->SetInt("fresh", 5);
    EXPECT_EQ(r.store->GetInt("fresh"), 5);
    r.store.reset();
    auto again = OpenClean(path_);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInt("fresh"), 5);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedFileTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
    };
    const std::vector<Case> cases = {
        {"existing store", [&] { MakeRealStore(path_); }},
        {"empty file", [&] { WriteBytes(path_, ""); }},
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
        EXPECT_EQ(log::CapturedCounts()[2], 0u);
    }
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().string().find(".damaged-"), std::string::npos) << entry.path();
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
