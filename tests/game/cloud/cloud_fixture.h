#pragma once
// A headless game whose player services run on either back end: the service core in this
// process over a temporary data directory, or a kelp-server process over HTTP. A backend in
// between can let the session lapse for good (the expiry path).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/flow/game_context.h"
#include "game/game_types.h"
#include "platform/backend/player_core_backend.h"
#include "platform/backend/player_http_backend.h"
#include "platform/backend/player_services.h"
#include "tests/server/server_process.h"

namespace kelp::testing {

/// Forwards to a real backend; once `lapsed`, every token is refused and cannot be renewed.
class LapsingBackend final : public PlayerBackend {
  public:
    explicit LapsingBackend(std::shared_ptr<PlayerBackend> inner) : inner_(std::move(inner)) {}
    std::atomic<bool> lapsed{false};
    const char* kind() const override { return inner_->kind(); }
    Outcome<std::vector<std::string>> Environments() override { return inner_->Environments(); }
    Outcome<PlayerTokens> SignInAnonymously(const std::string& s, const std::string& e) override {
        return inner_->SignInAnonymously(s, e);
    }
    Outcome<PlayerTokens> Refresh(const std::string& t) override {
        if (lapsed) return BackendFailure{121, "the refresh token is unknown"};
        return inner_->Refresh(t);
    }
    Outcome<Done> SignOut(const std::string& t) override { return inner_->SignOut(t); }
    Outcome<std::string> GetName(const std::string& t) override {
        return lapsed ? Refused<std::string>() : inner_->GetName(t);
    }
    Outcome<std::string> SetName(const std::string& t, const std::string& n) override {
        return lapsed ? Refused<std::string>() : inner_->SetName(t, n);
    }
    Outcome<Done> Save(const std::string& t,
                       const std::map<std::string, nlohmann::json>& items) override {
        return lapsed ? Refused<Done>() : inner_->Save(t, items);
    }
    Outcome<std::map<std::string, nlohmann::json>> Load(
        const std::string& t, const std::set<std::string>& keys) override {
        return lapsed ? Refused<std::map<std::string, nlohmann::json>>() : inner_->Load(t, keys);
    }
    Outcome<Done> Delete(const std::string& t, const std::string& k) override {
        return lapsed ? Refused<Done>() : inner_->Delete(t, k);
    }
    Outcome<std::vector<std::string>> Keys(const std::string& t) override {
        return lapsed ? Refused<std::vector<std::string>>() : inner_->Keys(t);
    }

  private:
    template <class T>
    static Outcome<T> Refused() {
        return BackendFailure{kNotSignedInCode, "the access token is unknown"};
    }
    std::shared_ptr<PlayerBackend> inner_;
};

struct BackendOptions {
    int requestsPerMinute = 0;  // 0: no per-player limit worth meeting
};

/// A kelp-server for the http back end, or nothing for the embedded one.
struct CloudServer {
    CloudServer(bool http, const TempDir& dir, BackendOptions options) {
        if (!http) return;
        json config = TestConfig();
        if (options.requestsPerMinute > 0) {
            config["rate_limits"] = {{"enabled", true}};
            config["players"] = {{"requests_per_minute", options.requestsPerMinute}};
        }
        process = std::make_unique<ServerProcess>(dir, config);
        url = "http://127.0.0.1:" + std::to_string(process->port());
    }
    std::unique_ptr<ServerProcess> process;
    std::string url;
};

/// One installation: a game on `dataDir`, reaching the players through `url` (http) or the
/// core in this process (empty url).
struct CloudGame {
    CloudGame(const std::string& dataDir, const std::string& url, BackendOptions options = {}) {
        log::SetConsole(false);
        RegisterGameTypes();
        std::shared_ptr<PlayerBackend> real;
        if (url.empty()) {
            PlayerCoreBackendOptions o;
            o.dataDir = dataDir;
            o.requestsPerMinute =
                options.requestsPerMinute > 0 ? options.requestsPerMinute : 100000;
            real = std::make_shared<PlayerCoreBackend>(o);
        } else {
            real = std::make_shared<PlayerHttpBackend>(url);
        }
        lapsing = std::make_shared<LapsingBackend>(real);
        PlayerServices made = MakePlayerServices(lapsing, dataDir);
        engine = std::make_unique<Engine>(KELP_CONTENT_DIR);
        engine->time().frameLength = 0.02f;
        Services(*engine).playerAuth = made.auth;
        Services(*engine).cloudSave = made.cloudSave;
        auth = made.auth;
        cloud = made.cloudSave;
    }

    /// Frames (with a little real time for the worker) until `done`; false after 30 s.
    bool RunUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine->Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    bool Wait(const AsyncOperation& op) {
        return RunUntil([&] { return op.done(); });
    }
    bool SignIn() {
        AsyncOperation init = auth->Initialize(engine->completions());
        if (!Wait(init) || init.faulted()) return false;
        AsyncOperation in = auth->SignInAnonymously(engine->completions());
        return Wait(in) && in.succeeded();
    }

    std::shared_ptr<LapsingBackend> lapsing;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<PlayerAuth> auth;
    std::shared_ptr<CloudSave> cloud;
};

/// The error lines logged since `from`.
inline std::vector<std::string> ErrorsSince(std::size_t from) {
    std::vector<std::string> out;
    const auto lines = log::Captured();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].level == log::Level::Error) out.push_back(lines[i].text);
    return out;
}

}  // namespace kelp::testing
