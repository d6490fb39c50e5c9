#pragma once
// A real kelp-server for tests: the built binary on a temporary database, listening on an
// ephemeral loopback port (read back from its port file), stopped by its pid when the test
// ends, and an HTTP client that speaks to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/postgres_cluster.h"

extern char** environ;

namespace kelp::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;

/// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kelp-server-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// The --db value for a test folder: dir/kelp.db, or under KELP_TEST_STORAGE=postgresql a
/// database of its own in the shared cluster (made at first use, kept for the folder's life).
inline std::string TestDatabase(const TempDir& dir) {
    if (TestStorage() != "postgresql") return dir / "kelp.db";
    const std::string urlFile = dir / "postgres-url";
    std::string url = ReadFile(urlFile);
    if (!url.empty()) return url;
    PostgresCluster& pg = SharedPostgres();
    if (!pg.ok()) {
        ADD_FAILURE() << "PostgreSQL: " << pg.error();
        return dir / "kelp.db";
    }
    static std::atomic<int> made{0};
    std::string name =
        "kelp_" + dir.path().filename().string().substr(12) + "_" + std::to_string(++made);
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c))
                ? char(std::tolower(static_cast<unsigned char>(c)))
                : '_';
    url = pg.CreateDatabase(name);
    if (url.empty()) ADD_FAILURE() << "PostgreSQL: " << pg.error();
    WriteFile(urlFile, url);
    return url;
}

/// The settings most tests want: limits off, four hashes at once, and idle connections closed
/// after a second (a stopping server waits for them that long).
inline json TestConfig() {
    return {{"rate_limits", {{"enabled", false}}},
            {"password_hash", {{"parallel", 4}}},
            {"http", {{"keep_alive_timeout_seconds", 1}}}};
}

struct Reply {
    int status = -1;  // -1: no answer (connection refused, reset, timed out)
    json body;        // the parsed body when it is JSON, else null
    std::string raw;  // the body, or why there was no answer
    httplib::Headers headers;

    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
    int Code() const {
        return body.is_object() && body.contains("error") ? body["error"].value("code", -1) : 0;
    }
    std::string Kind() const {
        return body.is_object() && body.contains("error") ? body["error"].value("kind", "") : "";
    }
};

class ServerProcess {
  public:
    /// Starts kelp-server with `config` (written as its config file) and `args` in `dir`; the
    /// database is TestDatabase(dir) unless `args` say otherwise.
    ServerProcess(const TempDir& dir, json config = TestConfig(),
                  std::vector<std::string> args = {}, std::vector<std::string> env = {})
        : dir_(dir), config_(std::move(config)), args_(std::move(args)), env_(std::move(env)) {
        Start();
    }
    ~ServerProcess() { Stop(SIGKILL); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Starts again after a stop, on the same database.
    bool Start() {
        const std::string portFile = dir_ / "port";
        std::error_code ec;
        fs::remove(portFile, ec);
        WriteFile(dir_ / "config.json", config_.dump());
        std::vector<std::string> all = {KELP_SERVER_BINARY,
                                        "--config",
                                        dir_ / "config.json",
                                        "--db",
                                        TestDatabase(dir_),
                                        "--listen",
                                        "127.0.0.1:0",
                                        "--port-file",
                                        portFile,
                                        "--outbox",
                                        outbox()};
        all.insert(all.end(), args_.begin(), args_.end());
        exit_ = -1;
        pid_ = Spawn(all, env_, dir_ / "server.log", true);
        if (pid_ <= 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = ReadFile(portFile);
            if (!text.empty() && text.back() == '\n') {
                port_ = std::atoi(text.c_str());
                return true;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "kelp-server did not write its port file in time";
        return false;
    }

    /// Sends `sig` and waits for the exit (SIGKILL after 20 s); the exit code, or 128 + signal.
    int Stop(int sig = SIGTERM) {
        if (pid_ <= 0) return exit_;
        ::kill(pid_, sig);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                ADD_FAILURE() << "kelp-server did not stop in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Under the sanitizer build, what they found is in the server's log.
        const std::string text = log();
        for (const char* finding :
             {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
            if (text.find(finding) != std::string::npos) ADD_FAILURE() << "kelp-server: " << text;
        }
        return exit_;
    }

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    int exitCode() const { return exit_; }
    std::string outbox() const { return dir_ / "outbox"; }
    std::string log() const { return ReadFile(dir_ / "server.log"); }

    /// Runs `args` as a process (the server binary's own path first), its output to `logPath`.
    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& logPath, bool quiet) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> envText;
        for (char** e = environ; e && *e; ++e) envText.emplace_back(*e);
        envText.insert(envText.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return -1;
        }
        return pid;
    }

  private:
    const TempDir& dir_;
    json config_;
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exit_ = -1;
};

/// Runs kelp-server to its end (for runs that refuse to start): exit code and its stderr.
inline std::pair<int, std::string> RunServerToEnd(const TempDir& dir,
                                                  const std::vector<std::string>& args,
                                                  const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {KELP_SERVER_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    const std::string logPath = dir / "run.log";
    std::error_code ec;
    fs::remove(logPath, ec);
    const pid_t pid = ServerProcess::Spawn(all, env, logPath, false);
    int status = 0;
    if (pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "kelp-server kept running";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(logPath)};
}

/// One keep-alive connection to a server, with JSON in and out.
class Api {
  public:
    explicit Api(int port) : client_("127.0.0.1", port) {
        client_.set_connection_timeout(5, 0);
        client_.set_read_timeout(15, 0);
        client_.set_write_timeout(5, 0);
        client_.set_keep_alive(true);
    }

    Reply Send(const std::string& method, const std::string& path, const std::string& body = "",
               const std::string& token = "", const std::string& contentType = "application/json",
               httplib::Headers headers = {}) {
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        httplib::Result r =
            method == "GET"      ? client_.Get(path.c_str(), headers)
            : method == "DELETE" ? client_.Delete(path.c_str(), headers)
            : method == "POST"   ? client_.Post(path.c_str(), headers, body, contentType.c_str())
            : method == "PUT"    ? client_.Put(path.c_str(), headers, body, contentType.c_str())
                                 : client_.Patch(path.c_str(), headers, body, contentType.c_str());
        Reply reply;
        if (!r) {
            reply.raw = httplib::to_string(r.error());
            return reply;
        }
        reply.status = r->status;
        reply.raw = r->body;
        reply.headers = r->headers;
        reply.body = json::parse(r->body, nullptr, false);
        if (reply.body.is_discarded()) reply.body = nullptr;
        return reply;
    }
    Reply Get(const std::string& path, const std::string& token = "") {
        return Send("GET", path, "", token);
    }
    Reply Post(const std::string& path, const json& body, const std::string& token = "") {
        return Send("POST", path, body.dump(), token);
    }
    Reply Put(const std::string& path, const json& body, const std::string& token = "") {
        return Send("PUT", path, body.dump(), token);
    }
    Reply Patch(const std::string& path, const json& body, const std::string& token = "") {
        return Send("PATCH", path, body.dump(), token);
    }
    Reply Delete(const std::string& path, const std::string& token = "") {
        return Send("DELETE", path, "", token);
    }

    /// Registers and returns the reply (201 with uid, accessToken, refreshToken).
    Reply Register(const std::string& email, const std::string& password = "correct horse",
                   const std::string& name = "Player") {
        return Post("/v1/accounts",
                    {{"email", email}, {"password", password}, {"displayName", name}});
    }
    Reply SignIn(const std::string& email, const std::string& password = "correct horse") {
        return Post("/v1/sessions", {{"email", email}, {"password", password}});
    }

    httplib::Client& client() { return client_; }

  private:
    httplib::Client client_;
};

/// Writes `request` on a fresh connection and reads until the server closes it or `waitMs`
/// pass without a byte; what came back, and whether the server closed.
struct RawExchange {
    std::string received;
    bool closed = false;
};
RawExchange SendRaw(int port, const std::string& request, int waitMs = 2000);

/// Mail files (.eml) in `dir`, sorted by name (oldest first).
std::vector<std::string> MailFiles(const std::string& dir);
/// Waits up to 10 s until `dir` holds at least `count` mails; returns them.
std::vector<std::string> WaitForMail(const std::string& dir, std::size_t count);

}  // namespace kelp::testing
