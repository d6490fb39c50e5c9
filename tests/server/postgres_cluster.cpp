/*
 * Builds a private PostgreSQL cluster by running the server's own command-line programs, then
 * controls it through the postmaster's pid. The constructor finds the programs, makes a folder,
 * runs initdb and calls Start; a failing step leaves its reason in error_ and ends the sequence.
 * Start reads the pid that running, Stop and the crash handler depend on. CreateDatabase and Exec
 * connect through Url, which points at the socket in the cluster's folder. SharedPostgres keeps
 * one cluster per process and arranges for it to stop even when a test crashes.
 */
#include "tests/server/postgres_cluster.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

extern char** environ;

namespace kelp::testing {
namespace {

namespace fs = std::filesystem;

// Returns "" when the command cannot be started. Trailing newlines and spaces are cut because the
// result is used as the front part of a path.
std::string Output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
    if (!p) return "";
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p.get())) out += buf;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Runs `args` to its end with output to `log`; the exit status.
int Run(const std::vector<std::string>& args, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must come after the open above: it copies the already redirected stdout, so both streams end
    // up in the same log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The pointers refer to the strings in args, which outlive the spawn call. The list must end
    // with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly. A program that could not be started and one
    // killed by a signal both give -1, so callers need only test for nonzero.
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shared cluster's postmaster, for the handlers that stop it when a test crashes.
volatile sig_atomic_t gPostmaster = 0;

// A crash skips static destructors, so the postmaster would outlive the tests. SIGQUIT makes it
// quit at once without a checkpoint. Restoring the default action before raising the signal again
// lets the process still die of the original signal. Only async-signal-safe calls may be used
// here.
void StopOnCrash(int sig) {
    if (gPostmaster > 0) ::kill(pid_t(gPostmaster), SIGQUIT);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Signal 0 delivers nothing and only tests whether the process can be signalled. The check on pid
// matters because kill treats 0 and negative values as process groups.
bool Alive(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) == 0;
}

}  // namespace

PostgresCluster::PostgresCluster() {
    bindir_ = Output("pg_config --bindir 2>/dev/null");
    if (bindir_.empty() || !fs::exists(bindir_ + "/initdb")) {
        error_ = "pg_config --bindir names no PostgreSQL server programs (install postgresql-15)";
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "kelp-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error_ = "mkdtemp failed";
        return;
    }
    // Set only once the folder exists, since the destructor deletes whatever dir_ names. mkdtemp
    // has replaced the XXXXXX in pattern by then.
    dir_ = pattern;
    const passwd* me = ::getpwuid(::geteuid());
    // Copied into a string right away, because the getpwnam call below may reuse the same static
    // record. As root this stays "root", so initdb names the superuser after the user who
    // connects, not after the one running the server.
    user_ = me ? me->pw_name : "postgres";
    std::vector<std::string> as;
    if (::geteuid() == 0) {
        const passwd* pg = ::getpwnam("postgres");
        if (!pg) {
            error_ = "running as root, but there is no postgres user to run the cluster";
            return;
        }
        // mkdtemp made the folder for root alone, and initdb runs as postgres and has to write in
        // it.
        if (::chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) {
            error_ = "cannot give the cluster folder to postgres";
            return;
        }
        as = {"runuser", "-u", "postgres", "--"};
    }
    ::chmod(dir_.c_str(), 0700);
    std::vector<std::string> initdb = as;
    for (const std::string& a :
         {bindir_ + "/initdb", std::string("-D"), dir_ + "/data", std::string("-U"), user_,
          std::string("-A"), std::string("trust"), std::string("-E"), std::string("UTF8"),
          std::string("--no-sync"), std::string("--no-instructions")})
        initdb.push_back(a);
    if (Run(initdb, dir_ + "/initdb.log") != 0) {
        error_ = "initdb failed: " + ReadAll(dir_ + "/initdb.log");
        return;
    }
    if (!Start()) return;
}

bool PostgresCluster::Start() {
    if (running()) return true;
    std::vector<std::string> args;
    if (::geteuid() == 0) args = {"runuser", "-u", "postgres", "--"};
    // A throwaway cluster: no fsync (the tests kill servers, never the machine).
    const std::string options = "-k " + dir_ + " -c listen_addresses='' -p " +
                                std::to_string(port_) +
                                " -c fsync=off -c full_page_writes=off -c max_connections=400";
    for (const std::string& a :
         {bindir_ + "/pg_ctl", std::string("start"), std::string("-w"), std::string("-t"),
          std::string("60"), std::string("-D"), dir_ + "/data", std::string("-l"),
          dir_ + "/server.log", std::string("-o"), options})
        args.push_back(a);
    if (Run(args, dir_ + "/pg_ctl.log") != 0) {
        error_ =
            "pg_ctl start failed: " + ReadAll(dir_ + "/pg_ctl.log") + ReadAll(dir_ + "/server.log");
        return false;
    }
    // The postmaster's pid is the first line of its pid file.
    pid_ = std::atoi(ReadAll(dir_ + "/data/postmaster.pid").c_str());
    // A missing pid file reads as "", which atoi turns into 0, and Alive rejects that. Resetting
    // pid_ to -1 keeps running() false.
    if (!Alive(pid_)) {
        error_ = "the postmaster is not running after pg_ctl start";
        pid_ = -1;
        return false;
    }
    error_.clear();
    return true;
}

bool PostgresCluster::Stop() {
    if (pid_ <= 0) return true;
    ::kill(pid_, SIGINT);  // fast shutdown: ends sessions, checkpoints
    // A server that ignores the fast shutdown for 20 seconds is killed, so a hanging session
    // cannot block the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Alive(pid_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Alive(pid_)) ::kill(pid_, SIGKILL);
    // The postmaster is not our child: wait for it to go away, not for its status.
    while (Alive(pid_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid_ = -1;
    return true;
}

PostgresCluster::~PostgresCluster() {
    // The server has to be gone before its data folder is removed. The error_code form of
    // remove_all reports a failure without throwing out of the destructor.
    Stop();
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

std::string PostgresCluster::Url(const std::string& database) const {
    // libpq takes a host that begins with a slash as a socket directory, so no host name is
    // involved.
    return "postgresql:///" + database + "?host=" + dir_ + "&port=" + std::to_string(port_);
}

std::string PostgresCluster::Exec(const std::string& database, const std::string& sql) {
    try {
        pqxx::connection c(Url(database));
        // CREATE DATABASE cannot run inside a transaction block, so the statement is sent without
        // one.
        pqxx::nontransaction tx(c);
        tx.exec(sql);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string PostgresCluster::CreateDatabase(const std::string& name) {
    // The name goes in unquoted, so it must be a plain lower-case identifier: PostgreSQL folds
    // capitals in the statement, but the URL keeps them.
    const std::string error = Exec("postgres", "CREATE DATABASE " + name);
    if (!error.empty()) {
        error_ = "CREATE DATABASE " + name + ": " + error;
        return "";
    }
    return Url(name);
}

PostgresCluster& SharedPostgres() {
    static PostgresCluster cluster;
    // The static initializer installs the handlers once, after the cluster has been built.
    static const bool guarded = [] {
        gPostmaster = cluster.pidForCrash();
        for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, StopOnCrash);
        return true;
    }();
    (void)guarded;
    // Repeated on each call, because a Stop and Start in between gives the postmaster a new pid.
    gPostmaster = cluster.pidForCrash();
    return cluster;
}

std::string TestStorage() {
    const char* v = std::getenv("KELP_TEST_STORAGE");
    // The match is exact: unset or any other value, "postgres" included, means "file".
    return v && std::string(v) == "postgresql" ? "postgresql" : "file";
}

}  // namespace kelp::testing
