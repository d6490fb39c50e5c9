/*
 * Builds the account part of the game from the bottom up: a core backend on a data directory, a
 * wrapper that can lose calls, the services made from it, an engine holding those services, and
 * last the widgets and managers. A test then acts as the player, writing into the widgets' text,
 * calling the manager's button methods and running frames until the texts and the record's idle
 * state show the outcome. Answers need both frames and real time, so waiting goes through a loop
 * that gives both. The data directory must outlive the game that uses it, because its owner
 * deletes it on destruction.
 */
#pragma once
// A headless game with the account object and its panels built in code, on the service core
// in this process (a temporary data directory), with a backend in between that can go
// offline or hold a save back, and a Google sign-in that answers as the test says.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/widgets.h"
#include "game/accounts/auth_manager.h"
#include "game/accounts/ui_manager.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"
#include "game/game_types.h"
#include "platform/backend/backend_services.h"
#include "platform/backend/core_backend.h"

namespace kelp::testing {

namespace fs = std::filesystem;

// Owns a directory of unique name for as long as the object lives, so tests running side by side
// do not share account data.
class TempDataDir {
  public:
    TempDataDir() {
        // `mkdtemp` overwrites the X's in place with the name it picked, so it needs a writable
        // buffer, and `pattern` holds the real path only after the call.
        std::string pattern = (fs::temp_directory_path() / "kelp-accounts-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDataDir() {
        // The overload with an error code reports file errors there instead of throwing. A throw
        // from a destructor would end the whole test process.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would delete the same directory a second time, and the first to go would take it from
    // the other while still in use.
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;
    std::string str() const { return path_.string(); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

/// Forwards to a real backend; can cut the line (no answer), or let a record save fail at the
/// client while it still reaches the record later (a request the client gave up on).
class FlakyBackend final : public AccountBackend {
  public:
    explicit FlakyBackend(std::shared_ptr<AccountBackend> inner) : inner_(std::move(inner)) {}
    // Late saves use `inner_` and `release` through `this`, so they must finish before the members
    // go, and destroying an unjoined thread would terminate the process. A test that loses a save
    // must set `release` before this runs, or the join waits forever.
    ~FlakyBackend() override {
        for (auto& t : late_) t.join();
    }
    const char* kind() const override { return inner_->kind(); }
    DependencyStatus Check() override { return inner_->Check(); }

    // Read once at the start of each account or record call, so a call already past that check
    // still goes through. `kind` and `Check` do not look at it.
    std::atomic<bool> offline{false};
    /// The next record save: answered as lost, delivered once `release` is set.
    std::atomic<bool> loseNextSave{false};
    // Stays set until the test clears it. A later lost save would then be delivered without
    // waiting.
    std::atomic<bool> release{false};
    // Set after the inner call has returned, so once it is true the late save has been handled,
    // whether accepted or refused.
    std::atomic<bool> lateSaveDone{false};
    // Counts the saves that got past the offline check, the lost one included. Its late delivery
    // goes straight to `inner_` and is not counted again.
    std::atomic<int> puts{0};

    Outcome<SessionTokens> Register(const std::string& e, const std::string& p) override {
        if (offline) return Lost();
        return inner_->Register(e, p);
    }
    Outcome<SessionTokens> SignIn(const std::string& e, const std::string& p) override {
        if (offline) return Lost();
        return inner_->SignIn(e, p);
    }
    Outcome<SessionTokens> SignInWithGoogle(const std::string& t) override {
        if (offline) return Lost();
        return inner_->SignInWithGoogle(t);
    }
    Outcome<SessionTokens> Refresh(const std::string& t) override {
        if (offline) return Lost();
        return inner_->Refresh(t);
    }
    Outcome<Done> SignOut(const std::string& t) override {
        if (offline) return Lost();
        return inner_->SignOut(t);
    }
    Outcome<AccountUser> SetDisplayName(const std::string& t, const std::string& n) override {
        if (offline) return Lost();
        return inner_->SetDisplayName(t, n);
    }
    Outcome<Done> RequestPasswordReset(const std::string& e) override {
        if (offline) return Lost();
        return inner_->RequestPasswordReset(e);
    }
    Outcome<RecordSnapshot> GetRecord(const std::string& t, const std::string& u) override {
        if (offline) return Lost();
        return inner_->GetRecord(t, u);
    }
    Outcome<RecordSaveOutcome> PutRecord(const std::string& t, const std::string& u,
                                         const RecordSave& s) override {
        // Being offline wins over losing a save: with both set, the save is neither counted nor
        // delivered, and `loseNextSave` stays armed for the next one.
        if (offline) return Lost();
        ++puts;
        // Reading and clearing in one step makes one setting lose exactly one save, even if two
        // calls arrive together.
        if (loseNextSave.exchange(false)) {
            // The arguments are captured by value because the references they came from may be
            // gone once this call has returned its failure.
            late_.emplace_back([this, t, u, s] {
                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                (void)inner_->PutRecord(t, u, s);
                lateSaveDone = true;
            });
            return Lost();
        }
        return inner_->PutRecord(t, u, s);
    }

  private:
    // One failure value serves every method here, since it converts to whichever `Outcome` the
    // method returns.
    static BackendFailure Lost() { return {kNetworkError, "the server cannot be reached"}; }
    std::shared_ptr<AccountBackend> inner_;
    std::vector<std::thread> late_;
};

/// Google sign-in that ends as the test sets it.
class ScriptedGoogle final : public GoogleSignIn {
  public:
    enum class Ending { Cancel, Fault, Token };
    std::string_view kind() const override { return "scripted"; }
    void Configure(GoogleSignInConfiguration c) override { configured = c; }
    AsyncResult<GoogleUser> SignIn(const Completions& done) override {
        AsyncResult<GoogleUser> op;
        // The ending and token are copied when the sign-in starts, so changing them afterwards
        // affects only the next one.
        const Ending e = ending;
        const std::string token = idToken;
        // The lambda settles its own copy of `op`, which has to share its state with the one
        // returned for the caller to see the ending.
        done->Post([op, e, token]() mutable {
            if (e == Ending::Cancel)
                op.Cancel();
            else if (e == Ending::Fault)
                op.Fail(0, "no answer");
            else
                op.Succeed({token, "", ""});
        });
        return op;
    }
    Ending ending = Ending::Cancel;
    std::string idToken;
    GoogleSignInConfiguration configured;
};

/// The account object with every field wired to a widget of its own, and the four panels.
struct AccountObjects {
    // These are plain pointers into objects the engine created. Nothing here frees them, and they
    // must not be used after the engine is gone.
    GameObject* root = nullptr;
    AuthManager* auth = nullptr;
    UIManager* ui = nullptr;
    GameObject *login = nullptr, *reg = nullptr, *userData = nullptr, *forgot = nullptr,
               *confirmation = nullptr;
    UIInputField *email = nullptr, *password = nullptr, *regName = nullptr, *regEmail = nullptr,
                 *regPassword = nullptr, *regVerify = nullptr, *forgetEmail = nullptr;
    UIText *warningLogin = nullptr, *confirmLogin = nullptr, *warningRegister = nullptr,
           *timerText = nullptr, *userName = nullptr, *t = nullptr;
    UIButton* submit = nullptr;
};

inline UIText* TextObject(Engine& e, GameObject* parent, const char* name) {
    return e.CreateObject(name, parent)->AddComponent<UIText>();
}

inline UIInputField* FieldObject(Engine& e, GameObject* parent, const char* name) {
    return e.CreateObject(name, parent)->AddComponent<UIInputField>();
}

// Widgets come first so that both managers can have their fields filled right after being added,
// before any frame runs. A field added to `AuthManager` needs its widget created and wired here as
// well.
inline AccountObjects MakeAccountObject(Engine& e) {
    AccountObjects a;
    a.root = e.CreateObject("Firebase");
    a.root->tag = "Firebase";
    a.login = e.CreateObject("Login", a.root);
    a.reg = e.CreateObject("Register", a.root);
    a.userData = e.CreateObject("UserData", a.root);
    a.forgot = e.CreateObject("ForgotPassword", a.root);
    a.confirmation = e.CreateObject("Confirmation", a.root);
    // Names such as "Email" and "Warning" repeat between panels, so a lookup by name needs the
    // panel too.
    a.email = FieldObject(e, a.login, "Email");
    a.password = FieldObject(e, a.login, "Password");
    a.warningLogin = TextObject(e, a.login, "Warning");
    a.confirmLogin = TextObject(e, a.login, "Confirm");
    a.regName = FieldObject(e, a.reg, "Name");
    a.regEmail = FieldObject(e, a.reg, "Email");
    a.regPassword = FieldObject(e, a.reg, "Password");
    a.regVerify = FieldObject(e, a.reg, "Verify");
    a.warningRegister = TextObject(e, a.reg, "Warning");
    a.forgetEmail = FieldObject(e, a.forgot, "Email");
    a.timerText = TextObject(e, a.forgot, "Timer");
    a.submit = e.CreateObject("Submit", a.forgot)->AddComponent<UIButton>();
    a.userName = TextObject(e, a.userData, "Name");
    a.t = TextObject(e, a.userData, "GoogleStatus");
    a.ui = a.root->AddComponent<UIManager>();
    a.ui->loginUI = a.login;
    a.ui->registerUI = a.reg;
    a.ui->userDataUI = a.userData;
    a.ui->forgotPassUI = a.forgot;
    AuthManager* m = a.root->AddComponent<AuthManager>();
    a.auth = m;
    m->emailLoginField = a.email;
    m->passwordLoginField = a.password;
    m->warningLoginText = a.warningLogin;
    m->confirmLoginText = a.confirmLogin;
    m->usernameRegisterField = a.regName;
    m->emailRegisterField = a.regEmail;
    m->passwordRegisterField = a.regPassword;
    m->passwordRegisterVerifyField = a.regVerify;
    m->warningRegisterText = a.warningRegister;
    m->forgetPassEmail = a.forgetEmail;
    m->resendTimerText = a.timerText;
    m->submitBtn = a.submit;
    m->ConfirmationUI = a.confirmation;
    m->usernameField = a.userName;
    m->t = a.t;
    // This is the one panel switched off here. The others stay as created.
    a.confirmation->SetActive(false);
    return a;
}

/// A game on the service core in `dir`, reached through a FlakyBackend.
struct AccountGame {
    explicit AccountGame(const std::string& dir, CoreBackendOptions options = {}) {
        log::SetConsole(false);
        RegisterGameTypes();
        // The directory and the reset page setting replace whatever the caller put in `options`;
        // the rest of the options pass through.
        options.dataDir = dir;
        options.serveResetPage = false;
        core = std::make_shared<CoreBackend>(options);
        flaky = std::make_shared<FlakyBackend>(core);
        BackendServices made = MakeBackendServices(flaky);
        engine = std::make_unique<Engine>(KELP_CONTENT_DIR);
        // A frame stands for 0.02 s of game time, so 50 frames make a second.
        engine->time().frameLength = 0.02f;
        // The services are in place before the account object exists and the first frames run, so
        // its components can find them from the start.
        Services(*engine).accounts = made.accounts;
        Services(*engine).record = made.record;
        Services(*engine).google = google;
        objects = MakeAccountObject(*engine);
        Frames(2);
    }

    // Adds no real waiting, so it suits game timers. To wait for a backend answer use `RunUntil`.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame();
    }
    /// Frames (with a little real time for the worker) until `done`; false after 30 s.
    bool RunUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested before the first frame, so one that already holds returns true
        // without advancing the game.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine->Frame();
            // Game time runs far ahead of the clock here: 30 s with at least 0.5 ms a frame allows
            // up to 60000 frames, or 1200 s of game time.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    bool Settle() {
        return RunUntil([&] { return objects.auth->RecordIdle(); });
    }
    KeyValueStore& store() { return LocalStore(*engine); }

    /// Types into the registration form and presses Register; waits for the outcome.
    bool RegisterAs(const std::string& email, const std::string& password,
                    const std::string& name) {
        objects.regEmail->text = email;
        objects.regPassword->text = password;
        objects.regVerify->text = password;
        objects.regName->text = name;
        // A marker the game would not write itself, so any change, even to an empty text, shows
        // that the attempt has ended. A true result therefore does not mean the registration
        // succeeded; the test reads the warning for that.
        objects.warningRegister->text = "(pending)";
        objects.auth->RegisterButton();
        return RunUntil([&] { return objects.warningRegister->text != "(pending)"; }) && Settle();
    }
    /// Types into the login form and presses Login; waits until the load is over.
    bool SignInAs(const std::string& email, const std::string& password) {
        objects.email->text = email;
        objects.password->text = password;
        objects.warningLogin->text = "(pending)";
        objects.auth->LoginButton();
        // A changed warning alone is not enough: the confirmation text must also be empty again
        // and the record idle, or the test could read the store while the load is still running. A
        // refused login can return true as well.
        return RunUntil([&] {
                   return objects.warningLogin->text != "(pending)" &&
                          objects.confirmLogin->text.empty() && objects.auth->RecordIdle();
               }) &&
               Settle();
    }

    // Members are destroyed in reverse order, so the engine goes while this object still holds the
    // backends and the sign-in it was given.
    std::shared_ptr<CoreBackend> core;
    std::shared_ptr<FlakyBackend> flaky;
    std::shared_ptr<ScriptedGoogle> google = std::make_shared<ScriptedGoogle>();
    std::unique_ptr<Engine> engine;
    AccountObjects objects;
};

}  // namespace kelp::testing
