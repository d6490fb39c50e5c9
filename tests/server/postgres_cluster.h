#pragma once
// A throwaway PostgreSQL cluster for tests: initdb and pg_ctl from `pg_config --bindir` (not on
// PATH on Debian), run as the postgres user when the tests run as root (PostgreSQL refuses
// root), in a temporary folder that user owns. It listens on a Unix socket in that folder only
// (listen_addresses=''), trusts local connections, and is stopped by its postmaster's pid when
// the object goes, also when a test failed.
#include <sys/types.h>

#include <string>

namespace kelp::testing {

class PostgresCluster {
  public:
    /// Makes and starts the cluster; check ok() (and error()) after.
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    /// Stops the postmaster (fast shutdown, SIGKILL after 20 s) and starts it again.
    bool Stop();
    bool Start();
    bool running() const { return pid_ > 0; }

    /// A new empty database; its URL (postgresql:///NAME?host=DIR&port=P).
    std::string CreateDatabase(const std::string& name);
    std::string Url(const std::string& database) const;
    /// Runs one statement as the superuser in `database`; "" or the error.
    std::string Exec(const std::string& database, const std::string& sql);

    const std::string& socketDir() const { return dir_; }
    int pidForCrash() const { return int(pid_); }
    int port() const { return port_; }

  private:
    std::string dir_;
    std::string bindir_;
    std::string user_;  // the role tests connect as: the user running them
    int port_ = 5432;
    pid_t pid_ = -1;
    std::string error_;
};

/// The cluster shared by every test of this process, started at first use.
PostgresCluster& SharedPostgres();

/// "file" (default) or "postgresql": the storage the server tests run the server on, from the
/// environment variable KELP_TEST_STORAGE.
std::string TestStorage();

}  // namespace kelp::testing
