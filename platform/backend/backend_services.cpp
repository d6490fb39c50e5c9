/*
 * Turns blocking backend calls into operations that are settled through a completion queue. Both
 * services hold the same Shared: a request copies its arguments and its open operation into a
 * worker job, the job calls the backend, and PostOutcome or PostDone posts the result. Calls that
 * need a signed-in user go through WithSession, which checks and, if needed, renews the session.
 * Because jobs share one worker, a Load asked for after a SignIn runs when that sign-in has
 * already stored its session.
 */
#include "platform/backend/backend_services.h"

#include <mutex>
#include <optional>

#include "platform/backend/service_worker.h"

namespace kelp {
namespace {

using SignedInUser = std::shared_ptr<std::optional<AccountUser>>;

// What the two services share. `session` is touched on the worker only, `user` (the signed-in
// user the game sees) on the main thread only: completions that outlive the services keep it.
// Jobs hold a plain pointer: the services own this, and it outlives every job (the worker,
// declared last, is stopped first and runs what is queued).
struct Shared {
    Shared(std::shared_ptr<AccountBackend> b, ServiceWorker::Mode mode)
        : backend(std::move(b)), worker(mode) {}
    std::shared_ptr<AccountBackend> backend;
    std::optional<SessionTokens> session;
    // Set here and never replaced, so each copy of the pointer refers to the same optional. An
    // empty optional means that nobody is signed in.
    SignedInUser user = std::make_shared<std::optional<AccountUser>>();
    ServiceWorker worker;
};

template <class T, class Apply>
void PostOutcome(const Completions& done, AsyncResult<T> op, Outcome<T> outcome, Apply apply) {
    // The lambda is mutable because the outcome is moved out of it when the operation succeeds.
    done->Post([op, outcome = std::move(outcome), apply]() mutable {
        if (auto* f = std::get_if<BackendFailure>(&outcome)) {
            op.Fail(f->code, f->text);
            return;
        }
        // Runs before Succeed, so whoever reacts to the success finds the signed-in user already
        // updated. It also has to read the value before the next line moves it away.
        apply(std::get<T>(outcome));
        op.Succeed(std::move(std::get<T>(outcome)));
    });
}

void PostDone(const Completions& done, AsyncOperation op, const Outcome<Done>& outcome) {
    done->Post([op, outcome]() mutable {
        if (auto* f = std::get_if<BackendFailure>(&outcome))
            op.Fail(f->code, f->text);
        else
            op.Complete();
    });
}

// Uses the same code as the server's own answer, so a caller handles a missing session in one way
// whether it was noticed here or there.
BackendFailure NotSignedIn() {
    return {kNotSignedInCode, "nobody is signed in"};
}

// Runs `call` with the session's access token; a lapsed token is renewed once.
template <class T, class Call>
Outcome<T> WithSession(Shared& s, const std::string& uid, Call call) {
    // The uid is the one the caller asked for, and the session may have changed while the job
    // waited. A save queued for user A that runs under user B's session is refused here, before
    // the backend is called.
    if (!s.session || s.session->user.uid != uid) return NotSignedIn();
    Outcome<T> first = call(s.session->accessToken);
    auto* f = std::get_if<BackendFailure>(&first);
    // Only code 120 leads to a renewal; success and other failures go straight back.
    if (!f || f->code != kNotSignedInCode) return first;
    Outcome<SessionTokens> renewed = s.backend->Refresh(s.session->refreshToken);
    if (auto* r = std::get_if<SessionTokens>(&renewed)) {
        // The whole session is replaced, so later jobs use the new refresh token as well. The
        // second call's answer is final: another 120 is returned as it is, which keeps this from
        // looping.
        s.session = *r;
        return call(s.session->accessToken);
    }
    // A failed renewal keeps the old session and reports the first answer, code 120, not the
    // reason the renewal failed.
    return first;
}

class BackendAccountService final : public AccountService {
  public:
    explicit BackendAccountService(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    std::string_view kind() const override { return s_->backend->kind(); }

    AsyncResult<DependencyStatus> CheckDependencies(const Completions& done) override {
        AsyncResult<DependencyStatus> op;
        // Asked in the calling thread, without waiting behind queued jobs; this relies on Check
        // staying local and quick. The answer is still posted, so it arrives the same way as the
        // others.
        const DependencyStatus status = s_->backend->Check();
        done->Post([op, status]() mutable { op.Succeed(status); });
        return op;
    }

    AsyncResult<AccountUser> SignIn(const Completions& done, std::string email,
                                    std::string password) override {
        return Session(done,
                       [email, password](AccountBackend& b) { return b.SignIn(email, password); });
    }
    AsyncResult<AccountUser> Register(const Completions& done, std::string email,
                                      std::string password) override {
        return Session(
            done, [email, password](AccountBackend& b) { return b.Register(email, password); });
    }
    AsyncResult<AccountUser> SignInWithGoogle(const Completions& done,
                                              std::string idToken) override {
        return Session(done, [idToken](AccountBackend& b) { return b.SignInWithGoogle(idToken); });
    }

    AsyncOperation UpdateDisplayName(const Completions& done, std::string name) override {
        AsyncResult<AccountUser> op;
        Shared* s = s_.get();
        SignedInUser user = s->user;
        s->worker.Post([s, user, done, op, name] {
            // Stays the answer if there is no session, so the backend is not called in that case.
            Outcome<AccountUser> out = NotSignedIn();
            if (s->session) {
                // Taken from the session itself, so the uid check in WithSession passes here; it
                // is called for the token and the renewal.
                const std::string uid = s->session->user.uid;
                out = WithSession<AccountUser>(*s, uid, [&](const std::string& token) {
                    return s->backend->SetDisplayName(token, name);
                });
                // Updates the worker's copy of the user; the copy the game sees is changed by the
                // completion below.
                if (auto* u = std::get_if<AccountUser>(&out)) s->session->user = *u;
            }
            PostOutcome(done, op, std::move(out), [user](const AccountUser& u) {
                // The player may have signed out or changed accounts before this runs. A late
                // answer for user A then leaves an empty user or user B alone.
                if (*user && (*user)->uid == u.uid) *user = u;
            });
        });
        return op;
    }

    AsyncOperation SendPasswordReset(const Completions& done, std::string email) override {
        AsyncOperation op;
        Shared* s = s_.get();
        s->worker.Post(
            [s, done, op, email] { PostDone(done, op, s->backend->RequestPasswordReset(email)); });
        return op;
    }

    // Renews the session even if the access token has not lapsed. A failure leaves the old session
    // in place, and the user the game sees is not touched either way.
    AsyncOperation Refresh(const Completions& done) override {
        AsyncOperation op;
        Shared* s = s_.get();
        s->worker.Post([s, done, op] {
            Outcome<Done> out = NotSignedIn();
            if (s->session) {
                Outcome<SessionTokens> r = s->backend->Refresh(s->session->refreshToken);
                if (auto* t = std::get_if<SessionTokens>(&r)) {
                    s->session = *t;
                    out = Done{};
                } else {
                    out = std::get<BackendFailure>(r);
                }
            }
            PostDone(done, op, out);
        });
        return op;
    }

    void SignOut() override {
        // Cleared in the calling thread, so CurrentUser is empty as soon as SignOut returns. The
        // session goes in a job of its own, so a save queued earlier still finds it.
        s_->user->reset();
        Shared* s = s_.get();
        s->worker.Post([s] {
            if (!s->session) return;
            // Copied out first, because the reset destroys the session that holds it.
            const std::string token = s->session->accessToken;
            s->session.reset();
            // Ended here at once; the service is told when it can be reached.
            (void)s->backend->SignOut(token);
        });
    }

    std::optional<AccountUser> CurrentUser() const override { return *s_->user; }

  private:
    template <class Call>
    AsyncResult<AccountUser> Session(const Completions& done, Call call) {
        AsyncResult<AccountUser> op;
        Shared* s = s_.get();
        SignedInUser user = s->user;
        s->worker.Post([s, user, done, op, call] {
            Outcome<SessionTokens> got = call(*s->backend);
            // Only a starting value: one of the two branches below replaces it.
            Outcome<AccountUser> out = BackendFailure{};
            if (auto* t = std::get_if<SessionTokens>(&got)) {
                // Stored on the worker before the completion is posted, so the next job can use
                // the session even if the game has not yet seen the user. A failed sign-in leaves
                // the earlier session and user as they were.
                s->session = *t;
                out = t->user;
            } else {
                out = std::get<BackendFailure>(got);
            }
            PostOutcome(done, op, std::move(out), [user](const AccountUser& u) { *user = u; });
        });
        return op;
    }

    std::shared_ptr<Shared> s_;
};

class BackendProgressRecord final : public ProgressRecord {
  public:
    explicit BackendProgressRecord(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    std::string_view kind() const override { return s_->backend->kind(); }

    AsyncResult<RecordSnapshot> Load(const Completions& done, std::string uid) override {
        AsyncResult<RecordSnapshot> op;
        Shared* s = s_.get();
        s->worker.Post([s, done, op, uid] {
            auto out = WithSession<RecordSnapshot>(*s, uid, [&](const std::string& token) {
                return s->backend->GetRecord(token, uid);
            });
            // Nothing to apply: reading a record does not change the signed-in user.
            PostOutcome(done, op, std::move(out), [](const RecordSnapshot&) {});
        });
        return op;
    }

    AsyncResult<RecordSaveOutcome> Save(const Completions& done, std::string uid,
                                        RecordSave save) override {
        AsyncResult<RecordSaveOutcome> op;
        Shared* s = s_.get();
        // The job owns the save and passes it on unchanged, so the same content can be sent a
        // second time after a renewal.
        s->worker.Post([s, done, op, uid, save = std::move(save)] {
            auto out = WithSession<RecordSaveOutcome>(*s, uid, [&](const std::string& token) {
                return s->backend->PutRecord(token, uid, save);
            });
            PostOutcome(done, op, std::move(out), [](const RecordSaveOutcome&) {});
        });
        return op;
    }

  private:
    std::shared_ptr<Shared> s_;
};

}  // namespace

// Each service holds the Shared, so either may be dropped first; the worker stops when the last
// holder lets go.
BackendServices MakeBackendServices(std::shared_ptr<AccountBackend> backend, bool sameEveryRun) {
    auto shared =
        std::make_shared<Shared>(std::move(backend), sameEveryRun ? ServiceWorker::Mode::InCaller
                                                                  : ServiceWorker::Mode::Thread);
    return {std::make_shared<BackendAccountService>(shared),
            std::make_shared<BackendProgressRecord>(shared)};
}

}  // namespace kelp
