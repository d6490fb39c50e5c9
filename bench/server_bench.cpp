// The backend server's costs against what they are built on, in rounds interleaved so that
// both sides of each ratio see the same machine.
//   record_get_vs_bare_http: authenticated record GETs per second over 64 keep-alive
//     connections against a bare cpp-httplib handler that answers a constant of the same size,
//     with the same connection settings.
//   sign_in_vs_argon2_verify: POST /v1/sessions against crypto_pwhash_str_verify alone.
//   record_write_vs_store: one record item saved through the service core on SQLite
//     (validation, kept version, revision, one transaction) against one SetInt of the game's
//     local store; both WAL with synchronous=NORMAL.
// The p99 figures include the waits for a free worker.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_report.h"
#include "engine/store/sqlite_store.h"
#include "server/account_core.h"
#include "server/connection_pool.h"
#include "server/json_log.h"
#include "server/password_hasher.h"
#include "server/record_core.h"
#include "server/server_config.h"
#include "server/sqlite_storage.h"
#include "server/tokens.h"

// Measures a spawned kelp-server over HTTP and its record core in-process, each beside a cheaper
// baseline. main first calls Prepare, which starts the server, registers one account per
// connection and builds the constant-answer server from one real record reply. Benchmarks reach
// all this through the global world pointer; it stays null when preparation fails, and then the
// HTTP and hash benchmarks skip themselves while the two SQLite ones still run. RunLoad drives the
// concurrent rounds and adds each request's latency to World, the source of the p99 figures.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kConnections = 64;
// A round is 64 * 25 = 1,600 requests, the number that sizes the latency buffer and divides the
// round's wall time.
constexpr int kRequestsPerConnection = 25;

// Only builds a name and creates nothing. The process id keeps simultaneous runs apart, the tag
// keeps the paths within one run apart.
std::string TempPath(const char* tag) {
    return (fs::temp_directory_path() /
            ("kelp-bench-server-" + std::string(tag) + "-" + std::to_string(::getpid())))
        .string();
}

// SQLite in WAL mode keeps -wal and -shm files beside the database, and an old log must not meet a
// new file of the same name. A missing file only makes std::remove return an error, which is
// ignored, so this can also run before the first open.
void RemoveDb(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

// A kelp-server of its own, rate limits off, on a temporary folder; stopped by its pid.
class Server {
  public:
    Server() : dir_(TempPath("run")) {
        fs::create_directories(dir_);
        const std::string portFile = dir_ + "/port";
        std::vector<std::string> args = {KELP_SERVER_EXE, "--db",          dir_ + "/kelp.db",
                                         "--listen",      "127.0.0.1:0",   "--port-file",
                                         portFile,        "--rate-limits", "off"};
        // The pointers lead into the strings of args, so args must stay unchanged until
        // posix_spawn returns. The call needs the null pointer at the end of the list.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The -1 after a failed spawn skips the polling below and keeps the destructor from
        // signalling a process that was never started.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Polls for at most about 2,000 * 10 ms = 20 seconds. If no complete port file turns up,
        // port_ stays 0, which Prepare takes as a failed start.
        for (int i = 0; i < 2000 && pid_ > 0 && port_ == 0; ++i) {
            std::ifstream in(portFile);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            // The file is renamed into place whole; a newline ends it.
            if (!text.empty() && text.back() == '\n') port_ = std::atoi(text.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The order matters: SIGTERM asks the server to end, waitpid blocks until it has gone and
    // reaps it, and only then is the folder with its database deleted. The error_code overload
    // keeps a failed removal from throwing out of the destructor.
    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A copy would signal the same pid and delete the same folder a second time.
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    int port() const { return port_; }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Account {
    std::string uid;
    std::string token;
};

// A bare cpp-httplib server with kelp-server's connection settings, answering a constant.
class BareServer {
  public:
    explicit BareServer(std::string body) : body_(std::move(body)) {
        const kelp::server::HttpSettings h;
        // cpp-httplib calls this factory when listening starts, on the other thread, and takes
        // ownership of the pool. The settings are captured by value because the local h is gone by
        // then.
        svr_.new_task_queue = [h] {
            return new kelp::server::ConnectionPool(h.workers, h.maxConnections);
        };
        svr_.set_tcp_nodelay(true);
        // A callback set here replaces the library's default socket options, so SO_REUSEADDR has
        // to be set by hand. It is also where the listening socket's descriptor can be picked up
        // for the listen call below.
        svr_.set_socket_options([this](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            socket_ = sock;
        });
        svr_.set_keep_alive_max_count(std::size_t(h.keepAliveMaxCount));
        svr_.set_keep_alive_timeout(h.keepAliveTimeout);
        svr_.set_read_timeout(h.readTimeout, 0);
        svr_.set_write_timeout(h.writeTimeout, 0);
        svr_.set_payload_max_length(h.bodyLimit);
        svr_.Get("/bare", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(body_, "application/json");
        });
        // Binding here and not on the thread makes the port known when the constructor returns. It
        // also runs the socket callback, so socket_ is filled in before the backlog is widened.
        port_ = svr_.bind_to_any_port("127.0.0.1");
        // The backlog kelp-server widens too.
        if (socket_ >= 0) ::listen(socket_, SOMAXCONN);
        thread_ = std::thread([this] { svr_.listen_after_bind(); });
    }
    // Waits for the accept loop first, because stop() acts on a running server; called too early
    // it could leave join() waiting on a loop that starts afterwards.
    ~BareServer() {
        while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        svr_.stop();
        thread_.join();
    }
    // The handlers and the thread hold this, so the object must stay at one address for its whole
    // life.
    BareServer(const BareServer&) = delete;
    BareServer& operator=(const BareServer&) = delete;
    int port() const { return port_; }

  private:
    std::string body_;
    httplib::Server svr_;
    int socket_ = -1;
    int port_ = 0;
    std::thread thread_;
};

struct World {
    std::unique_ptr<Server> server;
    std::unique_ptr<BareServer> bare;
    std::vector<Account> accounts;  // one per connection, each with a saved record
    std::string password = "bench password";
    std::string hash;  // of `password`, made as the server makes them
    std::mutex mutex;
    std::map<std::string, std::vector<double>> latenciesUs;
};

// Set by main only after Prepare succeeded; whatever uses it must handle null.
World* world = nullptr;

// Only coins differs between accounts. With i from 0 to 63 it has one or two digits, so the saved
// bodies differ in length by one character at most.
json RecordItems(int i) {
    return {{"coins", i},
            {"kelpbucks", 5},
            {"skillshots", 10},
            {"lives", 10},
            {"points", 1200},
            {"worldUnlocked1", 4},
            {"worldUnlocked2", 1},
            {"worldUnlocked3", 0},
            {"chosenCharID", 2},
            {"chosenWeaponID", 1},
            {"chosenSkillID", 3},
            {"unlockedItems", "110000000010000000001000000000"},
            {"rewardAdsClaimed", "0"},
            {"dateAccCreated", "2026-03-01T14:05:09.1234567+01:00"}};
}

httplib::Headers Bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

bool Prepare(World& w) {
    w.server = std::make_unique<Server>();
    if (w.server->port() == 0) return false;
    // Sized before the threads start: each one writes only its own element and the vector never
    // reallocates under them, so no lock is needed.
    w.accounts.resize(kConnections);
    std::vector<std::thread> threads;
    for (int i = 0; i < kConnections; ++i) {
        threads.emplace_back([&w, i] {
            httplib::Client c("127.0.0.1", w.server->port());
            // Sixty-four registrations hash at once: on a busy machine that takes seconds.
            c.set_read_timeout(120, 0);
            c.set_connection_timeout(10, 0);
            const json body = {{"email", "bench" + std::to_string(i) + "@example.com"},
                               {"password", w.password}};
            auto r = c.Post("/v1/accounts", body.dump(), "application/json");
            if (!r || r->status != 201) return;
            const json j = json::parse(r->body);
            w.accounts[std::size_t(i)] = {j["uid"], j["accessToken"]};
            c.Put(("/v1/users/" + w.accounts[std::size_t(i)].uid + "/record").c_str(),
                  Bearer(w.accounts[std::size_t(i)].token), RecordItems(i).dump(),
                  "application/json");
        });
    }
    for (std::thread& t : threads) t.join();
    // A thread whose registration failed returned early and left its token empty, which shows only
    // here, after the join.
    for (const Account& a : w.accounts) {
        if (a.token.empty()) return false;
    }
    httplib::Client c("127.0.0.1", w.server->port());
    auto r =
        c.Get(("/v1/users/" + w.accounts[0].uid + "/record").c_str(), Bearer(w.accounts[0].token));
    if (!r || r->status != 200) return false;
    w.bare = std::make_unique<BareServer>(r->body);
    // The resulting string carries its salt and cost parameters, so BM_Argon2Verify passes no cost
    // and still does the work set by InteractiveHashCost.
    char hash[crypto_pwhash_STRBYTES];
    const auto cost = kelp::server::InteractiveHashCost();
    if (crypto_pwhash_str(hash, w.password.data(), w.password.size(), cost.opsLimit,
                          cost.memLimit) != 0)
        return false;
    w.hash = hash;
    return true;
}

enum class Load { RecordGet, RecordPut, BareGet };

// One round: every connection sends its requests one after another; all connections at once.
// The iteration's time is the round's wall time per request.
void RunLoad(benchmark::State& state, Load load, const char* name) {
    if (!world) {
        state.SkipWithError("no server");
        return;
    }
    const int port = load == Load::BareGet ? world->bare->port() : world->server->port();
    // The clients outlive the rounds, so their connections can be reused from one round to the
    // next. A client connects at its first request, so that cost falls into the first round's
    // latencies.
    std::vector<std::unique_ptr<httplib::Client>> clients;
    for (int i = 0; i < kConnections; ++i) {
        clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
        clients.back()->set_keep_alive(true);
        clients.back()->set_read_timeout(30, 0);
    }
    int value = 0;
    bool failed = false;
    for (auto _ : state) {
        std::vector<double> latencies(std::size_t(kConnections * kRequestsPerConnection));
        // The extra party is this thread. No request leaves before all 64 threads exist and have
        // built their headers, which keeps thread creation out of the measured time.
        std::latch start(kConnections + 1);
        std::vector<std::thread> threads;
        // Gives each PUT of a connection a new value within this call: round 2 sends 2000 to 2024,
        // and 25 requests never reach the next thousand.
        ++value;
        for (int c = 0; c < kConnections; ++c) {
            threads.emplace_back([&, c] {
                const Account& a = world->accounts[std::size_t(c)];
                const std::string record = "/v1/users/" + a.uid + "/record";
                const httplib::Headers auth = Bearer(a.token);
                start.arrive_and_wait();
                for (int i = 0; i < kRequestsPerConnection; ++i) {
                    const auto t0 = Clock::now();
                    httplib::Result r =
                        load == Load::BareGet ? clients[std::size_t(c)]->Get("/bare")
                        : load == Load::RecordGet
                            ? clients[std::size_t(c)]->Get(record.c_str(), auth)
                            : clients[std::size_t(c)]->Put(
                                  (record + "/coins").c_str(), auth,
                                  json({{"value", value * 1000 + i}}).dump(), "application/json");
                    if (!r || r->status != 200) failed = true;
                    // Each thread fills its own slice, so the writes need no lock: connection 2,
                    // request 3 lands at 2 * 25 + 3 = 53.
                    latencies[std::size_t(c * kRequestsPerConnection + i)] =
                        std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
                }
            });
        }
        start.arrive_and_wait();
        const auto t0 = Clock::now();
        for (std::thread& t : threads) t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        // A round of 0.08 s is reported as 0.08 / 1,600 = 50 us per request. That is the time
        // divided by throughput, not the latency one client sees, which is kept separately.
        state.SetIterationTime(seconds / (kConnections * kRequestsPerConnection));
        std::lock_guard lock(world->mutex);
        auto& all = world->latenciesUs[name];
        all.insert(all.end(), latencies.begin(), latencies.end());
    }
    if (failed) state.SkipWithError("a request failed");
}

void BM_RecordGet64(benchmark::State& state) {
    RunLoad(state, Load::RecordGet, "record_get");
}
void BM_BareGet64(benchmark::State& state) {
    RunLoad(state, Load::BareGet, "bare_get");
}
void BM_RecordPut64(benchmark::State& state) {
    RunLoad(state, Load::RecordPut, "record_put");
}

void BM_SignIn(benchmark::State& state) {
    if (!world) {
        state.SkipWithError("no server");
        return;
    }
    httplib::Client c("127.0.0.1", world->server->port());
    // One kept connection, so that later iterations pay for the sign-in and not for a new TCP
    // connection.
    c.set_keep_alive(true);
    const std::string body =
        json({{"email", "bench0@example.com"}, {"password", world->password}}).dump();
    for (auto _ : state) {
        auto r = c.Post("/v1/sessions", body, "application/json");
        if (!r || r->status != 200) {
            state.SkipWithError("sign-in failed");
            break;
        }
    }
}

void BM_Argon2Verify(benchmark::State& state) {
    if (!world) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) {
        const int rc = crypto_pwhash_str_verify(world->hash.c_str(), world->password.data(),
                                                world->password.size());
        benchmark::DoNotOptimize(rc);
    }
}

// Calls the core directly, with no HTTP in between. The library may call this function several
// times while it looks for an iteration count, so each call starts on a new database; the inner
// block closes the storage before the files are deleted.
void BM_RecordItemWrite(benchmark::State& state) {
    using namespace kelp::server;
    const std::string path = TempPath("record") + ".db";
    RemoveDb(path);
    {
        std::FILE* devnull = std::fopen("/dev/null", "w");
        JsonLog log(devnull);
        auto storage = OpenSqliteStorage({path, 2, 5000, false});
        PasswordHasher hasher(InteractiveHashCost(), 1);
        CoreSettings settings;
        AccountCore accounts(*storage, hasher, log, settings);
        RecordCore records(*storage, settings);
        // Registering hashes a password, which is far slower than a write, so it happens once
        // before the timed loop.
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
    const std::string path = TempPath("store") + ".db";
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

// The HTTP rounds have fixed iteration counts since one iteration is already 1,600 requests: 8
// make 12,800 GETs, 2 make 3,200 PUTs. They need manual time, or starting the threads would be
// counted too.
void Register() {
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("BM_RecordGet64", BM_RecordGet64)
            ->UseManualTime()
            ->Iterations(8);
        benchmark::RegisterBenchmark("BM_BareGet64", BM_BareGet64)->UseManualTime()->Iterations(8);
        benchmark::RegisterBenchmark("BM_RecordPut64", BM_RecordPut64)
            ->UseManualTime()
            ->Iterations(2);
        benchmark::RegisterBenchmark("BM_SignIn", BM_SignIn)->Iterations(8);
        benchmark::RegisterBenchmark("BM_Argon2Verify", BM_Argon2Verify)->Iterations(8);
        benchmark::RegisterBenchmark("BM_RecordItemWrite", BM_RecordItemWrite)->MinTime(0.3);
        benchmark::RegisterBenchmark("BM_StoreSetInt", BM_StoreSetInt)->MinTime(0.3);
    }
}

// Sorts a copy and takes the element at 99% of the size: of 1,600 samples, index 1,584. With no
// world or no samples, as when a filter left the benchmark out, the answer is NaN.
double P99(const char* name) {
    if (!world) return std::nan("");
    std::vector<double> v = world->latenciesUs[name];
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.99))];
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 2;
    World w;
    if (Prepare(w)) {
        world = &w;
    } else {
        std::fprintf(stderr, "bench_server: could not start kelp-server (%s)\n", KELP_SERVER_EXE);
    }
    Register();
    using kelp::bench::Results;
    kelp::bench::Target(
        "record_get_vs_bare_http",
        [](const Results& r) {
            // Times are inverse to throughput, so the baseline is on top: 50 us bare against 80 us
            // for the record gives 0.625, which meets the 0.5.
            return r.NsPerIteration("BM_BareGet64") / r.NsPerIteration("BM_RecordGet64");
        },
        ">=", 0.5);
    kelp::bench::Target(
        "sign_in_vs_argon2_verify",
        [](const Results& r) {
            return r.NsPerIteration("BM_SignIn") / r.NsPerIteration("BM_Argon2Verify");
        },
        "<=", 1.1);
    kelp::bench::Target(
        "record_write_vs_store",
        [](const Results& r) {
            return r.NsPerIteration("BM_RecordItemWrite") / r.NsPerIteration("BM_StoreSetInt");
        },
        "<=", 1.5);
    // The percentile sits inside a lambda because no sample has been taken yet at this point.
    kelp::bench::Figure(
        "record_get_p99_64conn_us", [](const Results&) { return P99("record_get"); }, "us");
    kelp::bench::Figure(
        "bare_get_p99_64conn_us", [](const Results&) { return P99("bare_get"); }, "us");
    kelp::bench::Figure(
        "record_put_p99_64conn_us", [](const Results&) { return P99("record_put"); }, "us");
    kelp::bench::Figure(
        "record_get_rps", [](const Results& r) { return 1e9 / r.NsPerIteration("BM_RecordGet64"); },
        "1/s");
    // The benchmarks and P99 reach w through world, so w must outlive this call. Its destruction
    // at the end of main stops both servers.
    const int status = kelp::bench::Main(argc, argv);
    world = nullptr;
    return status;
}
