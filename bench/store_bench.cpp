// What the store adds over SQLite itself: one SetInt against a bare prepared INSERT OR REPLACE
// on a file with the same pragmas and schema.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "engine/store/sqlite_store.h"

namespace {

// A small key set, so that most writes replace a row, as saving progress does.
const std::vector<std::string>& Keys() {
    // Built once, on the first call. Both benchmarks call Keys() before their loops, so this stays
    // out of the timing.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (int i = 0; i < 64; ++i) k.push_back("progress/level" + std::to_string(i));
        return k;
    }();
    return keys;
}

std::string TempDb(const char* tag) {
    return "/tmp/kelp-bench-" + std::string(tag) + "-" + std::to_string(::getpid()) + ".db";
}

void RemoveDb(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

// Write i goes to key i % 64, so write 70 replaces the row of progress/level6 that write 6
// inserted. Each call starts on a new file, and the inner block closes the store before the files
// are deleted.
void BM_StoreWrite(benchmark::State& state) {
    const std::string path = TempDb("store");
    RemoveDb(path);
    {
        kelp::SqliteStoreOpenResult r = kelp::OpenSqliteStore(path);
        if (!r.store) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        const auto& keys = Keys();
        int32_t i = 0;
        for (auto _ : state) {
            r.store->SetInt(keys[static_cast<std::size_t>(i) % keys.size()], i);
            ++i;
        }
    }
    RemoveDb(path);
}

// Asks for no error text of its own; the caller reads it from the connection with sqlite3_errmsg.
bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void BM_RawSqliteWrite(benchmark::State& state) {
    const std::string path = TempDb("raw");
    RemoveDb(path);
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    // Same pragmas and schema as the store.
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_busy_timeout(db, 2000) == SQLITE_OK && Exec(db, "PRAGMA journal_mode=WAL") &&
              Exec(db, "PRAGMA synchronous=NORMAL") &&
              Exec(db,
                   "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) "
                   "WITHOUT ROWID") &&
              sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)", -1,
                                 &insert, nullptr) == SQLITE_OK;
    // The chain above stops at its first failing step, so the message reported in the else branch
    // belongs to that step.
    if (ok) {
        const auto& keys = Keys();
        int32_t i = 0;
        for (auto _ : state) {
            const std::string& key = keys[static_cast<std::size_t>(i) % keys.size()];
            // SQLITE_STATIC makes SQLite use the key's bytes without copying them. That holds
            // because the strings live in the static vector of Keys().
            sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, i);
            if (sqlite3_step(insert) != SQLITE_DONE) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
            // A statement that has been stepped must be reset before it can take new bindings. No
            // explicit transaction is open, so each step commits by itself.
            sqlite3_reset(insert);
            ++i;
        }
    } else {
        state.SkipWithError(sqlite3_errmsg(db));
    }
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one. Finalizing null does nothing, which covers a failed prepare.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    RemoveDb(path);
}

}  // namespace

int main(int argc, char** argv) {
    // Taking turns, so that a slow spell of the machine does not land on one side only.
    for (int round = 0; round < 5; ++round) {
        // Wall time also counts waiting for the disk, which CPU time would leave out.
        benchmark::RegisterBenchmark("BM_StoreWrite", BM_StoreWrite)->UseRealTime();
        benchmark::RegisterBenchmark("BM_RawSqliteWrite", BM_RawSqliteWrite)->UseRealTime();
    }
    using kelp::bench::Results;
    kelp::bench::Target(
        "store_write_vs_sqlite",
        [](const Results& r) {
            // With 11 us for the store and 10 us for bare SQLite this gives 1.1, within the limit
            // of 1.2.
            return r.NsPerIteration("BM_StoreWrite") / r.NsPerIteration("BM_RawSqliteWrite");
        },
        "<=", 1.2);
    kelp::bench::Figure(
        "store_write", [](const Results& r) { return r.NsPerIteration("BM_StoreWrite"); }, "ns");
    kelp::bench::Figure(
        "sqlite_write", [](const Results& r) { return r.NsPerIteration("BM_RawSqliteWrite"); },
        "ns");
    return kelp::bench::Main(argc, argv);
}
