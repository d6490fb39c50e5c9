/*
 * Brings the server up in a fixed order, serves until a stop signal, then takes it down. Settings
 * choose the storage backend and the mail transport, and the socket is bound before the public URL
 * and the port file are made, because both need the real port. The request-handling objects share
 * one storage and are handed to the HTTP service together. While serving, one thread waits for the
 * stop signal and another deletes expired rows. Both have ended before the mailer stops and
 * storage closes. A refused step in the start-up is logged and gives exit code 1.
 */
#include "server/server_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/json_text.h"
#include "engine/core/text_file.h"
#include "server/account_core.h"
#include "server/http_service.h"
#include "server/id_token_verifier.h"
#include "server/json_log.h"
#include "server/outbox.h"
#include "server/password_hasher.h"
#include "server/password_reset.h"
#include "server/player_core.h"
#include "server/postgres_storage.h"
#include "server/record_core.h"
#include "server/smtp_sender.h"
#include "server/sqlite_storage.h"
#include "server/tokens.h"
#include "server/url_fetch.h"

namespace kelp::server {
namespace {

// Shared by PrepareSignals, which blocks these signals, and the waiting thread, which collects
// them. The two must use the same set: a signal waited for but not blocked would kill the process
// by its default action.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// Written whole under a temporary name, then renamed: a reader never sees half a number.
bool WritePortFile(const std::string& path, int port) {
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) return false;
    const bool written = std::fprintf(f, "%d\n", port) > 0;
    // The write is buffered, so a full disk may show only when the file is closed; its result
    // counts as much as fprintf's.
    const bool closed = std::fclose(f) == 0;
    return written && closed && std::rename(temp.c_str(), path.c_str()) == 0;
}

std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Drops expired tokens and old throttles now and then, on its own connection's turn.
class Sweeper {
  public:
    Sweeper(Storage& storage, JsonLog& log) : storage_(storage), log_(log) {
        thread_ = std::thread([this] { Loop(); });
    }
    ~Sweeper() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // Ends the ten-minute wait at once. The join after it still waits for a sweep in progress,
        // so storage and log must outlive this object.
        wake_.notify_one();
        thread_.join();
    }
    Sweeper(const Sweeper&) = delete;
    Sweeper& operator=(const Sweeper&) = delete;

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        // wait_for returns the predicate's value: false after ten minutes, which starts a sweep,
        // and true on stopping, which ends the loop. It tests the flag before sleeping, so a stop
        // requested during a sweep isn't missed. The first sweep comes ten minutes after the
        // start.
        while (!wake_.wait_for(lock, std::chrono::minutes(10), [&] { return stopping_; })) {
            // Released for the sweep so that the destructor can set the flag while the database is
            // at work.
            lock.unlock();
            try {
                // One clock reading serves both limits: with now at 1000000, tokens expired by
                // then go, and throttles whose window began before 913600.
                const int64_t now = SystemNow();
                storage_.Run(Storage::Mode::Write,
                             [&](StorageTx& tx) { tx.DeleteExpired(now, now - 86400); });
            } catch (const std::exception& e) {
                // An exception leaving a thread ends the process, so a failed sweep is logged and
                // the next one tries again.
                log_.Warn("sweep_failed", {{"reason", e.what()}});
            }
            lock.lock();
        }
    }
    Storage& storage_;
    JsonLog& log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

void PrepareSignals() {
    const sigset_t set = StopSignals();
    // Threads inherit this mask from the one that creates them. A signal that arrives during
    // start-up stays pending until RunServer's waiting thread takes it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int RunServer(const ServerConfig& config) {
    JsonLog log(stderr, JsonLog::Level::Info, config.secrets.logKey);
    if (!StartSodium()) {
        log.Error("start_failed", {{"reason", "libsodium could not start"}});
        return 1;
    }
    // SQLite accepts global configuration only before it is initialised, so this precedes the
    // first opening of a database.
    PrepareSqlite();
    StartCurl();
    std::unique_ptr<Storage> storage;
    try {
        // A connection for each worker, and one for the sweeper.
        if (IsPostgresUrl(config.db)) {
            storage =
                OpenPostgresStorage({config.db, config.http.workers + 1, config.busyTimeoutMs});
        } else {
            storage = OpenSqliteStorage({config.db, config.http.workers + 1, config.busyTimeoutMs});
        }
    } catch (const std::exception& e) {
        log.Error("storage_refused", {{"reason", e.what()}});
        return 1;
    }
    std::unique_ptr<MailTransport> transport;
    try {
        if (!config.smtp.host.empty()) {
            transport = std::make_unique<SmtpSender>(
                SmtpRelay{config.smtp.host, config.smtp.port, config.smtp.security,
                          config.smtp.user, config.secrets.smtpPassword});
        } else {
            transport = std::make_unique<Outbox>(config.outbox);
        }
    } catch (const std::exception& e) {
        log.Error("outbox_refused", {{"reason", e.what()}});
        return 1;
    }
    IdTokenVerifier google(config.google);
    std::string adCreatives;
    if (!config.adCreatives.empty()) {
        // Checked at start so that a broken file stops the server instead of the games.
        const TextFile file = ReadTextFile(config.adCreatives, TextFileLimits{256 * 1024, true});
        JsonTextError jerr;
        std::optional<nlohmann::json> doc;
        if (file.ok()) doc = ParseJsonText(file.text, jerr);
        // The order of the tests matters: the document is looked into only once it is known to
        // exist and to be an object. The reason logged below follows the same order: read error,
        // parse error, wrong shape.
        if (!file.ok() || !doc || !doc->is_object() || !doc->contains("creatives") ||
            !(*doc)["creatives"].is_array()) {
            log.Error("ad_creatives_refused",
                      {{"path", config.adCreatives},
                       {"reason", !file.ok() ? file.error
                                  : !doc     ? jerr.text
                                             : "expected {\"creatives\": [...]}"}});
            return 1;
        }
        // The file's own text is kept, not the parsed document written out again.
        adCreatives = file.text;
    }

    HttpService http(config, log);
    const int port = http.Bind();
    if (port < 0) return 1;
    CoreSettings core = config.core;
    // Set after Bind, since a configured port 0 becomes a real number only there.
    core.publicUrl = config.publicUrl.empty()
                         ? "http://" + UrlHost(config.http.host) + ":" + std::to_string(port)
                         : config.publicUrl;

    PasswordHasher hasher(config.hashCost, config.hashParallel);
    Mailer mailer(*transport, log);
    AccountCore accounts(*storage, hasher, log, core);
    RecordCore records(*storage, core);
    PasswordReset resets(*storage, hasher, mailer, log, core, config.mailFrom);
    PlayerCore players(*storage, log, core, config.players);
    http.Mount(Services{*storage, accounts, records, resets, google, &players, adCreatives},
               core.publicUrl);

    if (!config.portFile.empty() && !WritePortFile(config.portFile, port)) {
        log.Error("port_file_failed", {{"path", config.portFile}});
        return 1;
    }

    std::atomic<bool> served{false};
    // From here until the join below there must be no early return: destroying a running
    // std::thread ends the process.
    std::thread signals([&] {
        const sigset_t set = StopSignals();
        // Waits 200 ms at a time, so that the loop also notices when Serve() returned without a
        // signal.
        const timespec step{0, 200 * 1000 * 1000};
        while (!served) {
            siginfo_t info{};
            const int sig = sigtimedwait(&set, &info, &step);
            if (sig == SIGTERM || sig == SIGINT) {
                log.Info("stopping", {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
                // Stopping before Serve() has begun does nothing: wait for it, then stop once.
                while (!served && !http.Running()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (!served) http.Stop();
                break;
            }
        }
    });

    log.Info("listening", {{"host", config.http.host},
                           {"port", port},
                           {"schema", storage->SchemaVersion()},
                           {"workers", config.http.workers},
                           {"max_connections", config.http.maxConnections},
                           {"rate_limits", config.rateLimits.enabled},
                           {"storage", IsPostgresUrl(config.db) ? "postgresql" : "sqlite"},
                           {"mail", config.smtp.host.empty() ? "outbox" : "smtp"},
                           {"google", google.configured()},
                           {"hash_parallel", hasher.parallel()}});
    bool ok;
    {
        // The inner scope joins the sweeper as soon as serving ends, well before storage is
        // closed.
        Sweeper sweeper(*storage, log);
        ok = http.Serve();
    }
    // Releases the signal thread from either of its loops; without it the join could wait forever.
    served = true;
    signals.join();
    mailer.Stop();
    storage.reset();
    log.Info("stopped", {{"clean", ok}});
    return ok ? 0 : 1;
}

}  // namespace kelp::server
