/*
 * Runs the server's account and record cores inside this process, over a SQLite file in the data
 * folder. The constructor builds the parts in the order they depend on each other; if it has to
 * stop early, it leaves a problem text behind. The operations go through Call, which looks at that
 * text before it touches a part and turns exceptions into failures with codes. If asked, a
 * loopback HTTP server shares the same storage and cores to serve the password-reset page on its
 * own thread. The destructor stops that server first and then takes the parts down, users before
 * what they use.
 */
#include "platform/backend/core_backend.h"

#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/core/log.h"
#include "platform/backend/http_backend.h"
#include "platform/backend/record_json.h"
#include "server/account_core.h"
#include "server/api_error.h"
#include "server/http_service.h"
#include "server/id_token_verifier.h"
#include "server/json_log.h"
#include "server/outbox.h"
#include "server/password_hasher.h"
#include "server/password_reset.h"
#include "server/record_core.h"
#include "server/sqlite_storage.h"
#include "server/tokens.h"

namespace kelp {

using namespace server;

struct CoreBackend::Parts {
    // Empty once construction has gone through. Otherwise the constructor returned early and the
    // parts made after that point are null.
    std::string problem;
    // Null if the file could not be opened; the log then writes to stderr, which is not ours to
    // close.
    std::FILE* logFile = nullptr;
    std::unique_ptr<JsonLog> log;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Outbox> outbox;
    std::unique_ptr<PasswordHasher> hasher;
    std::unique_ptr<Mailer> mailer;
    std::unique_ptr<AccountCore> accounts;
    std::unique_ptr<RecordCore> records;
    std::unique_ptr<PasswordReset> resets;
    /// Made at the first Google sign-in, from the issuer's discovery document (worker only).
    std::unique_ptr<IdTokenVerifier> google;
    std::string googleIssuer;
    std::string googleClientId;
    ServerConfig config;
    std::unique_ptr<IdTokenVerifier> pageVerifier;
    std::unique_ptr<HttpService> http;
    std::thread serving;
    std::string pageUrl;
};

namespace {

AccountUser UserOf(const AccountView& a) {
    return {a.uid, a.email, a.displayName};
}

SessionTokens TokensOf(const SessionGrant& g) {
    return {UserOf(g.account), g.accessToken, g.refreshToken};
}

}  // namespace

// An accounts file or outbox that cannot be opened does not throw out of here: the reason is kept
// in problem, and Check and the operations report it.
CoreBackend::CoreBackend(CoreBackendOptions options) : p_(std::make_unique<Parts>()) {
    Parts& p = *p_;
    p.googleIssuer = options.googleIssuer;
    p.googleClientId = options.googleClientId;
    namespace fs = std::filesystem;
    const fs::path dir = options.dataDir;
    const std::string logPath = (dir / "accounts.log").string();
    // Opened for appending, so the lines of earlier runs are kept.
    p.logFile = std::fopen(logPath.c_str(), "a");
    p.log = std::make_unique<JsonLog>(p.logFile ? p.logFile : stderr, JsonLog::Level::Info);
    // libsodium has to be started before its other functions are used, so this comes ahead of the
    // password hasher.
    if (!StartSodium()) {
        p.problem = "libsodium could not start";
        log::Error("Accounts: {}", p.problem);
        return;
    }
    try {
        p.storage = OpenSqliteStorage({(dir / "accounts.sqlite").string(), 2, 5000, true});
        p.outbox = std::make_unique<Outbox>((dir / "outbox").string());
    } catch (const std::exception& e) {
        p.problem = e.what();
        log::Error("Accounts: cannot open the accounts in {}: {}", options.dataDir, p.problem);
        return;
    }
    p.config.http.host = "127.0.0.1";
    // Port 0 lets the system pick a free port; Bind returns the one it got.
    p.config.http.port = 0;
    p.config.http.workers = 4;
    p.config.http.maxConnections = 4;
    p.config.rateLimits.enabled = false;
    int port = -1;
    // Binding comes before the cores are made, because their settings carry the page's address and
    // so need the port. Serving starts only at the end, when the cores that answer the requests
    // exist.
    if (options.serveResetPage) {
        p.http = std::make_unique<HttpService>(p.config, *p.log);
        port = p.http->Bind();
        if (port < 0) {
            log::Warn("Accounts: the reset page cannot be served on 127.0.0.1");
            // The accounts work without the page. From here on a null http means that there is
            // none, and pageUrl stays empty.
            p.http.reset();
        } else {
            p.pageUrl = "http://127.0.0.1:" + std::to_string(port);
        }
    }
    CoreSettings core;
    core.publicUrl = p.pageUrl.empty() ? std::string("http://127.0.0.1") : p.pageUrl;
    p.hasher = std::make_unique<PasswordHasher>(HashCost{}, 1);
    p.mailer = std::make_unique<Mailer>(*p.outbox, *p.log);
    // The cores are given the storage, the hasher and the log by dereferencing our pointers, so
    // those parts have to be made first and destroyed later.
    p.accounts = std::make_unique<AccountCore>(*p.storage, *p.hasher, *p.log, core);
    p.records = std::make_unique<RecordCore>(*p.storage, core);
    p.resets = std::make_unique<PasswordReset>(*p.storage, *p.hasher, *p.mailer, *p.log, core,
                                               p.config.mailFrom);
    if (p.http) {
        // The page server offers no Google sign-in of its own: an empty verifier refuses it.
        p.pageVerifier = std::make_unique<IdTokenVerifier>(IdTokenSettings{});
        // The page's requests use the same storage and cores as the direct calls, so both can be
        // at work in them at the same time.
        p.http->Mount(
            Services{*p.storage, *p.accounts, *p.records, *p.resets, *p.pageVerifier, nullptr, {}},
            core.publicUrl);
        // The thread gets the plain pointer and touches nothing else of this object; the
        // destructor joins it before the service is destroyed.
        HttpService* http = p.http.get();
        p.serving = std::thread([http] { http->Serve(); });
        // The port changes every run; the mails carry the address (runs report alike).
        log::Info(
            "Accounts: password-reset page served on 127.0.0.1 (its address is in each reset "
            "mail)");
    }
}

CoreBackend::~CoreBackend() {
    Parts& p = *p_;
    // The wait for the server to begin is bounded: 400 rounds of 5 ms, about two seconds.
    if (p.http) {
        // Stop() only stops a server that has begun serving; one that never began is gone.
        for (int i = 0; i < 400 && p.serving.joinable() && !p.http->Running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (p.http->Running()) p.http->Stop();
    }
    // Nothing the server uses may be destroyed before its thread has ended, so the join comes
    // ahead of the resets.
    if (p.serving.joinable()) p.serving.join();
    // Stopped while the outbox and the log still exist. It is null if the constructor returned
    // early.
    if (p.mailer) p.mailer->Stop();
    // The default order would follow the declarations backwards; here the cores go explicitly
    // before the mailer, the storage and the log they were built on.
    p.resets.reset();
    p.records.reset();
    p.accounts.reset();
    p.mailer.reset();
    p.http.reset();
    p.storage.reset();
    p.log.reset();
    // Closed last, after the log that writes to it is gone.
    if (p.logFile) std::fclose(p.logFile);
}

// Reads only the text left by the constructor, which does not change afterwards, so the answer
// stays the same for the life of the object and can be asked for from another thread than the
// worker.
DependencyStatus CoreBackend::Check() {
    return p_->problem.empty() ? DependencyStatus::Available : DependencyStatus::UnavailableInvalid;
}

const std::string& CoreBackend::pageUrl() const {
    return p_->pageUrl;
}

namespace {

// The core's refusals as failures with their codes.
template <class T, class Fn>
Outcome<T> Call(const std::string& problem, Fn fn) {
    // With a problem set, the cores may be null, so fn must not run at all.
    if (!problem.empty())
        return BackendFailure{static_cast<int>(ErrorCode::StorageUnavailable), problem};
    try {
        // Handlers are tried in order, so the general one stands last. A refusal keeps its own
        // code, a storage failure gets a fixed text, and other standard exceptions become
        // Internal.
        return fn();
    } catch (const ApiError& e) {
        return BackendFailure{static_cast<int>(e.code), e.what()};
    } catch (const StorageUnavailable&) {
        return BackendFailure{static_cast<int>(ErrorCode::StorageUnavailable),
                              "the accounts cannot be reached now"};
    } catch (const std::exception& e) {
        return BackendFailure{static_cast<int>(ErrorCode::Internal), e.what()};
    }
}

}  // namespace

Outcome<SessionTokens> CoreBackend::Register(const std::string& email,
                                             const std::string& password) {
    return Call<SessionTokens>(p_->problem, [&] {
        return TokensOf(p_->accounts->Register(email, password, std::nullopt));
    });
}

Outcome<SessionTokens> CoreBackend::SignIn(const std::string& email, const std::string& password) {
    return Call<SessionTokens>(p_->problem,
                               [&] { return TokensOf(p_->accounts->SignIn(email, password)); });
}

Outcome<SessionTokens> CoreBackend::SignInWithGoogle(const std::string& idToken) {
    Parts& p = *p_;
    // Both settings are needed, and they are checked before any request goes out.
    if (p.googleIssuer.empty() || p.googleClientId.empty())
        return BackendFailure{static_cast<int>(ErrorCode::GoogleNotOffered),
                              "Google sign-in is not configured"};
    // The verifier is stored only after a good answer, so a failed fetch leaves it null and the
    // next sign-in tries again.
    if (!p.google) {
        HttpAnswer a =
            HttpRequest("GET", p.googleIssuer + "/.well-known/openid-configuration", "", "");
        // Parsing is told not to throw, because this part runs outside Call, where an exception
        // would not become a failure. Bad JSON gives a discarded value, which is not an object.
        auto doc = nlohmann::json::parse(a.body, nullptr, false);
        // The object test has to come before the lookup, since indexing other kinds of value by
        // key throws. A missing jwks_uri reads as null, which is not a string, and is refused too.
        if (a.status != 200 || !doc.is_object() || !doc["jwks_uri"].is_string())
            return BackendFailure{kNetworkError, "the Google issuer cannot be reached"};
        IdTokenSettings settings;
        // The issuer and the client id come from our own settings; only the address of the keys is
        // taken from the document.
        settings.issuers = {p.googleIssuer};
        settings.clientIds = {p.googleClientId};
        settings.jwks = doc["jwks_uri"].get<std::string>();
        p.google = std::make_unique<IdTokenVerifier>(settings);
    }
    return Call<SessionTokens>(p.problem, [&] {
        VerifiedIdentity id;
        try {
            id = p.google->Verify(idToken, std::nullopt);
        } catch (const IdTokenRefused& e) {
            // Translated into an ApiError so that Call reports this code and not Internal.
            throw ApiError(ErrorCode::IdTokenRefused,
                           std::string("the Google ID token was refused: ") + e.what());
        }
        return TokensOf(p.accounts->SignInWithIdentity(id.issuer, id.subject, id.email, id.name));
    });
}

Outcome<SessionTokens> CoreBackend::Refresh(const std::string& refreshToken) {
    return Call<SessionTokens>(p_->problem,
                               [&] { return TokensOf(p_->accounts->Refresh(refreshToken)); });
}

Outcome<Done> CoreBackend::SignOut(const std::string& accessToken) {
    return Call<Done>(p_->problem, [&] {
        p_->accounts->SignOut(accessToken);
        return Done{};
    });
}

Outcome<AccountUser> CoreBackend::SetDisplayName(const std::string& accessToken,
                                                 const std::string& name) {
    return Call<AccountUser>(
        p_->problem, [&] { return UserOf(p_->accounts->SetDisplayName(accessToken, name)); });
}

Outcome<Done> CoreBackend::RequestPasswordReset(const std::string& email) {
    return Call<Done>(p_->problem, [&] {
        p_->resets->Request(email);
        return Done{};
    });
}

Outcome<RecordSnapshot> CoreBackend::GetRecord(const std::string& accessToken,
                                               const std::string& uid) {
    return Call<RecordSnapshot>(p_->problem, [&]() -> RecordSnapshot {
        try {
            return SnapshotFromJson(p_->records->Get(accessToken, uid));
        } catch (const ApiError& e) {
            // A user without a record gets an empty snapshot as a success. Other refusals are
            // thrown on to Call, which gives them their codes.
            if (e.code == ErrorCode::NotFound) return RecordSnapshot{};
            throw;
        }
    });
}

Outcome<RecordSaveOutcome> CoreBackend::PutRecord(const std::string& accessToken,
                                                  const std::string& uid, const RecordSave& save) {
    return Call<RecordSaveOutcome>(p_->problem, [&] {
        SaveConditions c;
        c.sequence = save.sequence;
        // A missing revision is passed on as -1, while a given one, 0 included, goes through
        // unchanged.
        c.ifRevision = save.ifRevision ? *save.ifRevision : -1;
        return SaveOutcomeFromJson(p_->records->Save(accessToken, uid, ItemsToJson(save.items), c));
    });
}

// Returns text in both cases, the versions as JSON or the failure's message, so the caller cannot
// tell them apart by type.
std::string CoreBackend::Versions(const std::string& accessToken, const std::string& uid,
                                  const std::string& key) {
    auto out = Call<std::string>(
        p_->problem, [&] { return p_->records->Versions(accessToken, uid, key).dump(); });
    if (auto* f = std::get_if<BackendFailure>(&out)) return f->text;
    return std::get<std::string>(out);
}

}  // namespace kelp
