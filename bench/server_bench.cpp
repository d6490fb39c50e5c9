// The backend server's costs against what they are built on.
//   record_write_vs_store: one record item saved through the service core on SQLite
//     (validation, kept version, revision, one transaction) against one SetInt of the game's
//     local store; both WAL with synchronous=NORMAL.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_report.h"
#include "engine/store/sqlite_store.h"
#include "server/account_core.h"
#include "server/json_log.h"
#include "server/password_hasher.h"
#include "server/record_core.h"
#include "server/sqlite_storage.h"
#include "server/tokens.h"

namespace {

std::string TempDb(const char* tag) {
    return "/tmp/kelp-bench-server-" + std::string(tag) + "-" + std::to_string(::getpid()) + ".db";
}

void RemoveDb(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

void BM_RecordItemWrite(benchmark::State& state) {
    using namespace kelp::server;
    const std::string path = TempDb("record");
    RemoveDb(path);
    {
        StartSodium();
        std::FILE* devnull = std::fopen("/dev/null", "w");
        JsonLog log(devnull);
        auto storage = OpenSqliteStorage({path, 2, 5000, false});
        PasswordHasher hasher(InteractiveHashCost(), 1);
        CoreSettings settings;
        AccountCore accounts(*storage, hasher, log, settings);
        RecordCore records(*storage, settings);
        const SessionGrant g = accounts.Register("bench@example.com", "bench password", "Bench");
        int32_t i = 0;
        for (auto _ : state) {
            records.SaveItem(g.accessToken, g.account.uid, "coins", {{"value", i}});
            ++i;
        }
        std::fclose(devnull);
    }
    RemoveDb(path);
}

void BM_StoreSetInt(benchmark::State& state) {
    const std::string path = TempDb("store");
    RemoveDb(path);
    {
        kelp::SqliteStoreOpenResult r = kelp::OpenSqliteStore(path);
        if (!r.store) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        int32_t i = 0;
        for (auto _ : state) {
            r.store->SetInt("Coins", i);
            ++i;
        }
    }
    RemoveDb(path);
}

// Interleaved rounds, so that both see the same machine.
void Register() {
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("BM_RecordItemWrite", BM_RecordItemWrite)->MinTime(0.5);
        benchmark::RegisterBenchmark("BM_StoreSetInt", BM_StoreSetInt)->MinTime(0.5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    kelp::bench::Target(
        "record_write_vs_store",
        [](const kelp::bench::Results& r) {
            return r.NsPerIteration("BM_RecordItemWrite") / r.NsPerIteration("BM_StoreSetInt");
        },
        "<=", 1.5);
    kelp::bench::Figure(
        "record_item_write",
        [](const kelp::bench::Results& r) { return r.NsPerIteration("BM_RecordItemWrite"); }, "ns");
    return kelp::bench::Main(argc, argv);
}
