/*
 * Gives the game asynchronous sign-in and cloud saves on top of a blocking PlayerBackend. A call
 * on the main thread creates an operation, posts a job to the worker and returns at once with the
 * operation; the job calls the backend and posts a completion, which updates what the game sees
 * and finishes the operation. State is split by thread: the tokens belong to the worker, while the
 * player id, the state and the handlers belong to the main thread. Sign-in and saves share one
 * session and one worker, and Initialize has to succeed before a sign-in is accepted.
 */
#include "platform/backend/player_services.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/backend/installation_secret.h"
#include "platform/backend/service_worker.h"

namespace kelp {
namespace {

using json = nlohmann::json;

// What the game sees, touched on the main thread only; completions keep it alive.
struct MainSide {
    ServicesState state = ServicesState::Uninitialized;
    std::string environment = "production";
    // Set while an initialization runs and after it succeeds; a failure clears it.
    std::optional<AsyncOperation> starting;
    std::string playerId;
    // Ordered by id, so handlers are called in the order they subscribed.
    std::map<int, PlayerAuthHandler> handlers;
    int nextHandler = 1;

    void Raise(const PlayerAuthNotice& notice) {
        // A handler may unsubscribe itself or another one.
        const auto handlers_ = handlers;
        // Loops over the copy so that changes to the map cannot break the iteration, and looks
        // each id up in the live map so that a handler removed meanwhile is skipped. One added
        // during the loop first hears the next notice.
        for (const auto& [id, h] : handlers_) {
            if (handlers.count(id)) h(notice);
        }
    }
};

// `session` and `environment` on the worker only. Jobs hold a plain pointer: the services own
// this, and it outlives every job (the worker, declared last, is stopped first).
struct Shared {
    Shared(std::shared_ptr<PlayerBackend> b, std::string dir, ServiceWorker::Mode mode)
        : backend(std::move(b)), dataDir(std::move(dir)), worker(mode) {}
    std::shared_ptr<PlayerBackend> backend;
    std::string dataDir;
    // May be ahead of the player id in main: a job sets it first, and the game sees the sign-in
    // only once the completion runs.
    std::optional<PlayerTokens> session;
    std::shared_ptr<MainSide> main = std::make_shared<MainSide>();
    ServiceWorker worker;
};

BackendFailure NotSignedIn() {
    return {kPlayerNotSignedIn, "no player is signed in"};
}

// Runs `call` with the session's token; a lapsed one is renewed once. `expired` is set when
// the renewal failed too: the session is then gone.
template <class T, class Call>
Outcome<T> WithSession(Shared& s, bool& expired, Call call) {
    // Without a session nothing is sent, and the caller gets kPlayerNotSignedIn.
    if (!s.session) return NotSignedIn();
    Outcome<T> first = call(s.session->accessToken);
    auto* f = std::get_if<BackendFailure>(&first);
    // Only kNotSignedInCode leads to a renewal; a success or another failure is returned as it is.
    if (!f || f->code != kNotSignedInCode) return first;
    Outcome<PlayerTokens> renewed = s.backend->Refresh(s.session->refreshToken);
    if (auto* r = std::get_if<PlayerTokens>(&renewed)) {
        // Both tokens are replaced. If token A1 was refused and the renewal gave A2, the call runs
        // again with A2, and that second result is final even if it is refused too.
        s.session = *r;
        return call(s.session->accessToken);
    }
    // A network error says nothing about the session, so it is kept and a later request can try
    // the renewal again.
    if (std::get<BackendFailure>(renewed).code != kNetworkError) {
        s.session.reset();
        expired = true;
    }
    // The caller gets the failure of its own request, not that of the renewal.
    return first;
}

// Posts the outcome; an expired session clears the player and raises Expired first.
template <class T, class Apply>
void Post(const Completions& done, const std::shared_ptr<MainSide>& main, AsyncResult<T> op,
          Outcome<T> outcome, bool expired, Apply apply) {
    done->Post([op, main, outcome = std::move(outcome), expired, apply]() mutable {
        // With the player id already empty, after a sign-out or an earlier expiry, no further
        // Expired event is raised.
        if (expired && !main->playerId.empty()) {
            main->playerId.clear();
            main->Raise({PlayerAuthEvent::Expired, kPlayerNotSignedIn,
                         "the player's session could not be renewed"});
        }
        if (auto* f = std::get_if<BackendFailure>(&outcome)) {
            op.Fail(f->code, f->text);
            return;
        }
        // apply must see the value before the next line moves it out.
        apply(std::get<T>(outcome));
        op.Succeed(std::move(std::get<T>(outcome)));
    });
}

template <class T>
AsyncResult<T> Refused(const Completions& done, int code, std::string text) {
    AsyncResult<T> op;
    done->Post([op, code, text]() mutable { op.Fail(code, text); });
    return op;
}

// An operation that completes without a value, made from one that has a Done.
AsyncOperation Plain(const AsyncResult<Done>& op) {
    return op;
}

// The methods run on the main thread and touch MainSide directly; only the lambdas given to the
// worker use the backend's requests and the session.
class BackendPlayerAuth final : public PlayerAuth {
  public:
    explicit BackendPlayerAuth(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    std::string_view kind() const override { return s_->backend->kind(); }

    AsyncOperation Initialize(const Completions& done, std::string environment) override {
        MainSide& m = *s_->main;
        // A repeated call gets the first operation back, whether it is still running or has
        // succeeded, and its own environment is ignored: "production" then "staging" stays on
        // "production".
        if (m.starting) return *m.starting;
        AsyncResult<Done> op;
        m.state = ServicesState::Initializing;
        m.environment = environment;
        // Set before the job is posted, so that it cannot overwrite the reset done by a failed
        // completion.
        m.starting = op;
        Shared* s = s_.get();
        auto main = s_->main;
        s->worker.Post([s, main, done, op, environment] {
            Outcome<std::vector<std::string>> got = s->backend->Environments();
            Outcome<Done> out = Done{};
            if (auto* f = std::get_if<BackendFailure>(&got)) {
                out = *f;
            } else {
                const auto& listed = std::get<std::vector<std::string>>(got);
                // The name has to match a listed one exactly, including case.
                if (std::find(listed.begin(), listed.end(), environment) == listed.end())
                    out = BackendFailure{
                        160, "environment \"" + environment + "\" is not offered by the service"};
            }
            done->Post([op, main, out]() mutable {
                if (auto* f = std::get_if<BackendFailure>(&out)) {
                    // Not started: a later Initialize asks again.
                    main->state = ServicesState::Uninitialized;
                    // Cleared before the operation fails, so code that reacts to the failure can
                    // start a new attempt.
                    main->starting.reset();
                    op.Fail(f->code, f->text);
                } else {
                    main->state = ServicesState::Initialized;
                    op.Succeed(Done{});
                }
            });
        });
        return Plain(op);
    }

    ServicesState State() const override { return s_->main->state; }

    AsyncOperation SignInAnonymously(const Completions& done) override {
        auto main = s_->main;
        // The refusal is posted rather than applied here, so the caller holds the operation before
        // it fails.
        if (main->state != ServicesState::Initialized) {
            AsyncOperation op;
            done->Post([op, main]() mutable {
                const std::string text = "the player services are not initialized";
                main->Raise({PlayerAuthEvent::SignInFailed, kPlayerNotInitialized, text});
                op.Fail(kPlayerNotInitialized, text);
            });
            return op;
        }
        AsyncOperation op;
        Shared* s = s_.get();
        // Copied here because the worker must not read MainSide.
        const std::string environment = main->environment;
        s->worker.Post([s, main, done, op, environment] {
            std::string why;
            const std::string secret = InstallationSecret(s->dataDir, why);
            // An empty secret means there is none to sign in with: the backend is not asked, and
            // why holds the reason.
            Outcome<PlayerTokens> got =
                secret.empty() ? Outcome<PlayerTokens>(BackendFailure{kPlayerRequestFailed, why})
                               : s->backend->SignInAnonymously(secret, environment);
            // Stored in the job itself, so a save queued right after the sign-in already finds the
            // session. A failed sign-in leaves an earlier session in place.
            if (auto* t = std::get_if<PlayerTokens>(&got)) s->session = *t;
            done->Post([op, main, got]() mutable {
                if (auto* f = std::get_if<BackendFailure>(&got)) {
                    main->Raise({PlayerAuthEvent::SignInFailed, f->code, f->text});
                    op.Fail(f->code, f->text);
                    return;
                }
                main->playerId = std::get<PlayerTokens>(got).playerId;
                // The player id is set first, so it is there both for code waiting on the
                // operation and for the SignedIn handlers that run after it.
                op.Complete();
                main->Raise({PlayerAuthEvent::SignedIn, 0, ""});
            });
        });
        return op;
    }

    std::string PlayerId() const override { return s_->main->playerId; }
    bool IsSignedIn() const override { return !s_->main->playerId.empty(); }

    AsyncResult<std::string> UpdatePlayerName(const Completions& done, std::string name) override {
        return Named(done, [name](PlayerBackend& b, const std::string& token) {
            return b.SetName(token, name);
        });
    }
    AsyncResult<std::string> GetPlayerName(const Completions& done) override {
        return Named(done,
                     [](PlayerBackend& b, const std::string& token) { return b.GetName(token); });
    }

    void SignOut() override {
        auto main = s_->main;
        const bool was = !main->playerId.empty();
        // Takes effect at once, without waiting for a completion: IsSignedIn is false when this
        // call returns. Jobs queued earlier still run with the session.
        main->playerId.clear();
        Shared* s = s_.get();
        s->worker.Post([s] {
            if (!s->session) return;
            const std::string token = s->session->accessToken;
            // The local session ends before the server is told, and the server's answer is
            // ignored, so signing out works offline too.
            s->session.reset();
            (void)s->backend->SignOut(token);
        });
        // Raised directly in the caller, and only if a player was signed in.
        if (was) main->Raise({PlayerAuthEvent::SignedOut, 0, ""});
    }

    int Subscribe(PlayerAuthHandler handler) override {
        MainSide& m = *s_->main;
        // Ids start at 1 and are not reused, so an old id cannot remove a newer handler.
        const int id = m.nextHandler++;
        m.handlers[id] = std::move(handler);
        return id;
    }
    void Unsubscribe(int id) override { s_->main->handlers.erase(id); }

  private:
    template <class Call>
    AsyncResult<std::string> Named(const Completions& done, Call call) {
        AsyncResult<std::string> op;
        Shared* s = s_.get();
        auto main = s_->main;
        s->worker.Post([s, main, done, op, call] {
            bool expired = false;
            auto out = WithSession<std::string>(
                *s, expired, [&](const std::string& token) { return call(*s->backend, token); });
            // Nothing in MainSide changes on success, so apply is empty.
            Post(done, main, op, std::move(out), expired, [](const std::string&) {});
        });
        return op;
    }

    std::shared_ptr<Shared> s_;
};

class BackendCloudSave final : public CloudSave {
  public:
    explicit BackendCloudSave(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    std::string_view kind() const override { return s_->backend->kind(); }

    AsyncOperation Save(const Completions& done, std::map<std::string, json> items) override {
        return Plain(
            Run<Done>(done, [items = std::move(items)](PlayerBackend& b, const std::string& token) {
                return b.Save(token, items);
            }));
    }

    AsyncResult<CloudValues> Load(const Completions& done, std::set<std::string> keys) override {
        return Run<CloudValues>(
            done, [keys = std::move(keys)](PlayerBackend& b, const std::string& token) {
                Outcome<std::map<std::string, json>> got = b.Load(token, keys);
                // The return type is written out because the lambda's returns must all have one
                // type.
                if (auto* f = std::get_if<BackendFailure>(&got)) return Outcome<CloudValues>(*f);
                CloudValues out;
                // A string is taken without its quotes and other values become JSON text: "hi"
                // gives hi, 7 gives 7 and {"a":1} gives {"a":1}. The game therefore cannot tell a
                // stored 7 from a stored "7".
                for (const auto& [k, v] : std::get<std::map<std::string, json>>(got))
                    out[k] = v.is_string() ? v.get<std::string>() : v.dump();
                return Outcome<CloudValues>(std::move(out));
            });
    }

    AsyncOperation Delete(const Completions& done, std::string key) override {
        return Plain(Run<Done>(done, [key](PlayerBackend& b, const std::string& token) {
            return b.Delete(token, key);
        }));
    }

    AsyncResult<std::vector<std::string>> ListKeys(const Completions& done) override {
        return Run<std::vector<std::string>>(
            done, [](PlayerBackend& b, const std::string& token) { return b.Keys(token); });
    }

  private:
    // The shared path of the cloud operations: call runs on the worker with a valid or renewed
    // token, perhaps twice, so it must not use up what it captured.
    template <class T, class Call>
    AsyncResult<T> Run(const Completions& done, Call call) {
        AsyncResult<T> op;
        Shared* s = s_.get();
        auto main = s_->main;
        s->worker.Post([s, main, done, op, call] {
            bool expired = false;
            Outcome<T> out = WithSession<T>(
                *s, expired, [&](const std::string& token) { return call(*s->backend, token); });
            Post(done, main, op, std::move(out), expired, [](const T&) {});
        });
        return op;
    }

    std::shared_ptr<Shared> s_;
};

}  // namespace

PlayerServices MakePlayerServices(std::shared_ptr<PlayerBackend> backend, std::string dataDir,
                                  bool sameEveryRun) {
    // Both services hold this one object, which gives them the same session and job queue; it
    // lives until the last of them is released.
    auto shared = std::make_shared<Shared>(
        std::move(backend), std::move(dataDir),
        sameEveryRun ? ServiceWorker::Mode::InCaller : ServiceWorker::Mode::Thread);
    return {std::make_shared<BackendPlayerAuth>(shared),
            std::make_shared<BackendCloudSave>(shared)};
}

}  // namespace kelp
