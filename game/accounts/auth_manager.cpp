/*
 * Signs players in and keeps the local store and the online record in step. Awake starts the
 * dependency check; until it finds the service available, auth and DBreference stay null and the
 * paths that need them turn back. Email and Google sign-in both set User, begin a session in
 * saves_ and start LoadUserData, while registration writes new defaults and saves them. loads_
 * holds SaveDataButton back during a load. Update has to run every frame, because it drives the
 * save queue and the resend countdown.
 */
#include "game/accounts/auth_manager.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "game/accounts/account_messages.h"
#include "game/accounts/record_codec.h"
#include "game/accounts/ui_manager.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"
#include "platform/clock.h"

namespace kelp {
namespace {

// An unset label is skipped, so the routines can report progress without checking whether a panel
// provides that text.
void SetText(const Ref<UIText>& text, const std::string& value) {
    if (text) text->text = value;
}

UIManager* Screens(Engine& engine) {
    return UIManager::Instance(engine);
}

}  // namespace

AuthManager* AuthManager::Instance(Engine& engine) {
    return engine.Instance<AuthManager>();
}

// The engine's SignIn takes this component, not a player; it is unrelated to the account service's
// SignIn. The first manager also marks its object persistent, so that it outlives the scene that
// brought it.
void AuthManager::Awake() {
    if (AuthManager* first = Instance(engine()); first && first != this) {
        // The account object of an earlier scene stays; this copy goes with its object.
        duplicate_ = true;
        engine().Destroy(&gameObject());
    } else {
        engine().SignIn(this);
        engine().MarkPersistent(&gameObject());
    }
    StartRoutine(CheckDependencies());
    configuration.webClientId = GlobalValue::Of(engine()).GoogleWebAPI;
    configuration.requestIdToken = true;
}

void AuthManager::Start() {
    SetFieldMasked(passwordLoginField);
    SetFieldMasked(passwordRegisterField);
    SetFieldMasked(passwordRegisterVerifyField);
}

void AuthManager::OnDestroy() {
    // This hands the component back to the engine. The player's session at the account service is
    // not ended here.
    engine().SignOut(this);
}

// auth and DBreference are set together, and only for Available. Other methods therefore test
// these pointers instead of dependencyStatus, and a click that comes before the answer is handled
// like a missing service.
Routine AuthManager::CheckDependencies() {
    HostedServices& services = Services(engine());
    auto check = services.accounts->CheckDependencies(engine().completions());
    co_await WaitFor{check};
    // A check that fails or is cancelled has no result to read, so it counts as UnavailableOther
    // and ends in the error branch below.
    dependencyStatus = check.succeeded() ? check.result() : DependencyStatus::UnavailableOther;
    if (dependencyStatus == DependencyStatus::Available) {
        log::Info("Account service available ({0})", services.accounts->kind());
        auth = services.accounts;
        DBreference = services.record;
    } else if (dependencyStatus == DependencyStatus::UnavailableMissing) {
        // Nothing was installed (a game made without the app: tools, tests of other parts):
        // there is no service to be faulty, only none to use.
        log::Info("No account service is installed ({0}); signing in is off",
                  DependencyStatusName(dependencyStatus));
    } else {
        log::Error("Could not resolve all account service dependencies: {0}",
                   DependencyStatusName(dependencyStatus));
    }
}

void AuthManager::Update() {
    // The queue is updated before the early return, so saves move on whether or not a resend
    // countdown is running.
    saves_.Update(LocalStore(engine()));
    if (!resendTimerOnCooldown) return;
    // The countdown and the unlocking fall in different frames. With 0.01 s left and a frame of
    // 0.016 s the timer becomes -0.006 and the label shows zero; the next frame finds it no longer
    // positive and goes on to release the form.
    if (resendTimer > 0) {
        resendTimer -= engine().time().deltaTime;
        SetText(resendTimerText, GlobalValue::GetTimeFormat(resendTimer < 0 ? 0 : resendTimer));
        return;
    }
    // Only a label that already shows something is changed to the prompt; an empty one stays
    // empty.
    if (resendTimerText && !resendTimerText->text.empty())
        resendTimerText->text = "Enter your email...";
    resendTimerOnCooldown = false;
    if (submitBtn) submitBtn->interactable = true;
    SetFieldInteractable(forgetPassEmail, true);
}

// --- sign-in and registration ------------------------------------------------------------

void AuthManager::LoginButton() {
    StartRoutine(Login(FieldText(emailLoginField), FieldText(passwordLoginField)));
}

void AuthManager::RegisterButton() {
    StartRoutine(Register(FieldText(emailRegisterField), FieldText(passwordRegisterField),
                          FieldText(usernameRegisterField)));
}

// The strings are taken by value because the coroutine is still running after LoginButton has
// returned and its temporaries are gone.
Routine AuthManager::Login(std::string _email, std::string _password) {
    if (!auth) {
        // Without a usable service there is nobody to ask; say so as any failed sign-in.
        log::Warn("Failed to register task with {0}", "the account service is not available");
        // Code 0 stands in here because no operation exists that could supply a failure code.
        SetText(warningLoginText, SignInFailureText(0));
        co_return;
    }
    auto op = auth->SignIn(engine().completions(), _email, _password);
    co_await WaitFor{op};
    if (!op.succeeded()) {
        log::Warn("Failed to register task with {0}", op.cancelled() ? "cancelled" : op.error());
        SetText(warningLoginText, SignInFailureText(op.code()));
        co_return;
    }
    User = op.result();
    // The session has to name the new user before LoadUserData runs, since the load waits on this
    // queue and takes sequence numbers from it. The revision starts at 0 and is replaced once the
    // record has been read.
    saves_.BeginSession(User->uid, 0);
    log::Info("User signed in successfully: {0} ({1})", User->displayName, User->email);
    SetText(warningLoginText, "");
    SetText(confirmLoginText, "Logged In");
    StartRoutine(LoadUserData());
}

// Creates the account, names it, then stores and saves a new player's progress. The local checks
// come first, so a missing name or mismatched passwords never reach the service.
Routine AuthManager::Register(std::string _email, std::string _password, std::string _username) {
    if (_username.empty()) {
        SetText(warningRegisterText, "Missing Username");
        co_return;
    }
    // The comparison reads the two form fields, not _password. A caller other than RegisterButton
    // must therefore have both fields filled alike.
    if (FieldText(passwordRegisterField) != FieldText(passwordRegisterVerifyField)) {
        SetText(warningRegisterText, "Password Does Not Match!");
        co_return;
    }
    if (!auth) {
        log::Warn("Failed to register task with {0}", "the account service is not available");
        SetText(warningRegisterText, RegisterFailureText(0));
        co_return;
    }
    auto created = auth->Register(engine().completions(), _email, _password);
    co_await WaitFor{created};
    if (!created.succeeded()) {
        log::Warn("Failed to register task with {0}",
                  created.cancelled() ? "cancelled" : created.error());
        SetText(warningRegisterText, RegisterFailureText(created.code()));
        co_return;
    }
    User = created.result();
    saves_.BeginSession(User->uid, 0);
    // The account already exists at this point and User is set. The name is a second request, and
    // if it fails the routine ends before the screen change, the reset and the first save.
    auto named = auth->UpdateDisplayName(engine().completions(), _username);
    co_await WaitFor{named};
    if (!named.succeeded()) {
        log::Warn("Failed to register task with {0}",
                  named.cancelled() ? "cancelled" : named.error());
        SetText(warningRegisterText, "Username Set Failed!");
        co_return;
    }
    User->displayName = _username;
    if (UIManager* screens = Screens(engine())) screens->LoginScreen();
    SetText(warningRegisterText, "");
    // The reset must come before the save, because SaveDataButton reads its items from the local
    // store. In the other order the record would receive whatever progress the device held before.
    ResetGameData();
    SaveDataButton();
    ClearLoginFeilds();
    ClearRegisterFeilds();
}

// --- Google ------------------------------------------------------------------------------

void AuthManager::GoogleSignInClick() {
    GoogleSignIn& google = *Services(engine()).google;
    configuration.useGameSignIn = false;
    configuration.requestEmail = true;
    configuration.requestIdToken = true;
    // The configuration is handed over before SignIn so that the request asks for an ID token;
    // GoogleSignInFlow later passes that token to the account service.
    google.Configure(configuration);
    auto signIn = google.SignIn(engine().completions());
    // The screen changes while the request is still open. Later failures are therefore reported
    // through the label t, not through the login form's warning text.
    if (UIManager* screens = Screens(engine())) screens->UserDataScreen();
    StartRoutine(GoogleSignInFlow(signIn));
}

// Two waits in a row: first for the Google user, then for the account service to accept that
// user's ID token. The token is read only after the fault and cancel checks, when a result exists.
Routine AuthManager::GoogleSignInFlow(AsyncResult<GoogleUser> signIn) {
    co_await WaitFor{signIn};
    if (signIn.faulted()) {
        SetText(t, "Faulted");
        co_return;
    }
    if (signIn.cancelled()) {
        SetText(t, "Login Cancelled");
        co_return;
    }
    if (!auth) {
        SetText(t,
                "SignInWithCredentialAsync encountered an error: the account service is not "
                "available");
        co_return;
    }
    auto credential = auth->SignInWithGoogle(engine().completions(), signIn.result().idToken);
    co_await WaitFor{credential};
    if (credential.cancelled()) {
        SetText(t, "SignInWithCredentialAsync was Cancelled.");
        co_return;
    }
    if (!credential.succeeded()) {
        SetText(t, "SignInWithCredentialAsync encountered an error: " + credential.error());
        co_return;
    }
    // The service's current user is preferred, with the credential's result as the fallback, so
    // User holds a value when its uid is read below.
    User = auth->CurrentUser();
    if (!User) User = credential.result();
    saves_.BeginSession(User->uid, 0);
    StartRoutine(LoadUserData());
}

// --- password reset ----------------------------------------------------------------------

void AuthManager::forgetPass() {
    const std::string email = FieldText(forgetPassEmail);
    if (email.empty()) {
        log::Error("Fields Empty! Please Input Details in all Fields");
        return;
    }
    forgetPasswordSubmit(email);
}

void AuthManager::forgetPasswordSubmit(std::string forgetPasswordEmail) {
    if (!auth) {
        log::Warn("Failed to register task with {0}", "the account service is not available");
        return;
    }
    StartRoutine(ResetRequest(
        auth->SendPasswordReset(engine().completions(), std::move(forgetPasswordEmail))));
}

// The cooldown starts only when the request succeeds. After a cancelled or failed one the field
// and button stay usable, and the player can try again at once.
Routine AuthManager::ResetRequest(AsyncOperation request) {
    co_await WaitFor{request};
    if (request.cancelled()) {
        log::Error("SendPasswordResetEailAsync was canceled");
        co_return;
    }
    if (!request.succeeded()) {
        log::Warn("Failed to register task with {0}", request.error());
        co_return;
    }
    log::Info("Successfully sent email for reset password");
    // The flag lets Update count the 60 seconds down. Update also undoes the locking of the email
    // field and submit button below, so the flag and the locks belong together.
    resendTimerOnCooldown = true;
    resendTimer = 60;
    // The label starts at the full minute; each frame then shows what is left.
    SetText(resendTimerText, GlobalValue::GetTimeFormat(resendTimer));
    SetFieldText(forgetPassEmail, "");
    SetFieldInteractable(forgetPassEmail, false);
    if (submitBtn) submitBtn->interactable = false;
    if (ConfirmationUI) ConfirmationUI->SetActive(true);
}

void AuthManager::CloseConfirmationScreen() {
    if (ConfirmationUI) ConfirmationUI->SetActive(false);
}

// --- sign-out and forms ------------------------------------------------------------------

void AuthManager::SignOutButton() {
    if (auth) auth->SignOut();
    if (UIManager* screens = Screens(engine())) screens->LoginScreen();
    ClearRegisterFeilds();
    ClearLoginFeilds();
}

void AuthManager::ClearLoginFeilds() {
    SetFieldText(emailLoginField, "");
    SetFieldText(passwordLoginField, "");
}

void AuthManager::ClearRegisterFeilds() {
    SetFieldText(usernameRegisterField, "");
    SetFieldText(emailRegisterField, "");
    SetFieldText(passwordRegisterField, "");
    SetFieldText(passwordRegisterVerifyField, "");
}

// --- the record --------------------------------------------------------------------------

std::string AuthManager::GetUnlockedItems() {
    return UnlockedItemsFromStore(LocalStore(engine()), GlobalValue::Of(engine()));
}

std::vector<RecordItem> AuthManager::RecordFromStore() {
    return RecordItemsFromStore(LocalStore(engine()), GlobalValue::Of(engine()));
}

// Queues the whole record for the signed-in user and returns without waiting for delivery. The
// items are read from the local store now, so changes made afterwards need another call.
void AuthManager::SaveDataButton() {
    if (!User || !DBreference) return;
    // Signed out at the service: the save is refused here, and nothing is owed to the record
    // (the progress is this device's until someone signs in).
    if (!auth || auth->CurrentUserId() != User->uid) {
        log::Warn("Failed to register task with {0}", "nobody is signed in");
        return;
    }
    // A load replaces the local progress by the record: saving the values it replaces would
    // overwrite the record it is reading.
    if (loads_ > 0) {
        log::Info("The record is being loaded; the local progress is not saved over it");
        return;
    }
    saves_.Enqueue(*DBreference, engine().completions(), User->uid, RecordFromStore());
}

// Queues a save of one item under the same sign-in checks as the full save. It has no wait of its
// own and ends once the item is queued, so its end does not mean the record has been written.
Routine AuthManager::UpdateItem(RecordItem item) {
    if (!User || !DBreference) co_return;
    if (!auth || auth->CurrentUserId() != User->uid) {
        log::Warn("Failed to register task with {0}", "nobody is signed in");
        co_return;
    }
    saves_.Enqueue(*DBreference, engine().completions(), User->uid, {std::move(item)});
}

// This and the similar functions below only pair a record key with the argument. UpdateCoins(50)
// queues the single item "coins" with 50; the value comes from the caller, not from the local
// store.
Routine AuthManager::UpdateCoins(int v) {
    return UpdateItem({"coins", v});
}
Routine AuthManager::UpdateKELPBucks(int v) {
    return UpdateItem({"kelpbucks", v});
}
Routine AuthManager::UpdateSkillshots(int v) {
    return UpdateItem({"skillshots", v});
}
Routine AuthManager::UpdateLives(int v) {
    return UpdateItem({"lives", v});
}
Routine AuthManager::UpdatePoints(int v) {
    return UpdateItem({"points", v});
}
Routine AuthManager::UpdateWorldUnlocked_1(int v) {
    return UpdateItem({"worldUnlocked1", v});
}
Routine AuthManager::UpdateWorldUnlocked_2(int v) {
    return UpdateItem({"worldUnlocked2", v});
}
Routine AuthManager::UpdateWorldUnlocked_3(int v) {
    return UpdateItem({"worldUnlocked3", v});
}
Routine AuthManager::UpdateChosenCharID(int v) {
    return UpdateItem({"chosenCharID", v});
}
Routine AuthManager::UpdateChosenWeaponID(int v) {
    return UpdateItem({"chosenWeaponID", v});
}
Routine AuthManager::UpdateChosenSkillID(int v) {
    return UpdateItem({"chosenSkillID", v});
}
Routine AuthManager::UpdateUnlockedItems(std::string v) {
    return UpdateItem({"unlockedItems", std::move(v)});
}
Routine AuthManager::UpdateRewardAdsClaim(std::string v) {
    return UpdateItem({"rewardAdsClaimed", std::move(v)});
}
Routine AuthManager::UpdateDateAccCreated(std::string v) {
    return UpdateItem({"dateAccCreated", std::move(v)});
}
Routine AuthManager::UpdateUsernameDatabase(std::string v) {
    return UpdateItem({"username", std::move(v)});
}

// Changes the display name at the account service, and the copy in User only once that has
// succeeded. The record's "username" item is separate and goes through UpdateUsernameDatabase.
Routine AuthManager::UpdateUsernameAuth(std::string _username) {
    if (!auth || !User) co_return;
    auto named = auth->UpdateDisplayName(engine().completions(), _username);
    co_await WaitFor{named};
    if (!named.succeeded()) {
        log::Warn("Failed to register task with {0}",
                  named.cancelled() ? "cancelled" : named.error());
        co_return;
    }
    User->displayName = _username;
}

void AuthManager::DropOthersPending() {
    KeyValueStore& store = LocalStore(engine());
    // A mark with the current user's uid is kept, since that progress is still owed to their own
    // record. With no user set, whatever mark exists is dropped.
    if (auto mark = RecordSaveQueue::Pending(store); mark && (!User || mark->uid != User->uid)) {
        log::Warn("Progress of {0} that did not reach its record is replaced on this device",
                  mark->uid);
        RecordSaveQueue::ClearPending(store);
    }
}

// The pending mark is dealt with before the values are overwritten, because it refers to the
// progress this call replaces.
void AuthManager::ResetGameData() {
    DropOthersPending();
    const std::string now = FormatIso8601(GameClock(engine()).Now());
    if (!LocalStore(engine()).ApplyChanges(NewPlayerDefaults(GlobalValue::Of(engine()), now)))
        log::Error("The new player's progress could not be stored");
}

// Works in a fixed order: let running saves finish, deliver owed progress, read the record, decode
// it, then write it to the device. Whatever goes wrong after the first check, FinishLoad still
// shows the signed-in view with the progress the device has.
Routine AuthManager::LoadUserData() {
    if (!User) co_return;
    if (!DBreference) {
        FinishLoad();
        co_return;
    }
    // Raised before the first wait, so SaveDataButton refuses and RecordIdle is false for as long
    // as the load is open. Each exit between here and the answer to the read must lower it again,
    // or saving stays blocked.
    ++loads_;
    // Copied because User may change while the routine is suspended, and the owed save and the
    // read must concern the same user.
    const std::string uid = User->uid;
    const Completions& done = engine().completions();
    KeyValueStore& store = LocalStore(engine());
    // A save on its way would land after the read and leave the record and the device apart.
    while (!saves_.Idle()) co_await NextFrame{};

    // Progress of this user that an earlier save could not deliver goes first, unless the
    // record has moved on since (then the record wins, and keeps the local values as versions).
    if (auto mark = RecordSaveQueue::Pending(store); mark && mark->uid == uid) {
        auto owed = DBreference->Save(
            done, uid, RecordSave{RecordFromStore(), saves_.NextSequence(), mark->baseRevision});
        co_await WaitFor{owed};
        if (owed.succeeded()) {
            // The mark is cleared for a conflict as well as for a plain success: in both cases the
            // record has received these values, and the load below may replace them.
            RecordSaveQueue::ClearPending(store);
            if (owed.result().conflict)
                log::Warn(
                    "The record of {0} changed since this device's last save; the record "
                    "wins and keeps this device's values as earlier versions",
                    uid);
            else
                log::Info("Progress saved on this device while offline reached the record");
        } else {
            log::Warn("Failed to register task with {0}", owed.error());
            if (!IsRefusalCode(owed.code())) {
                // Still owed: loading now would put the record over the only copy of it.
                --loads_;
                FinishLoad();
                co_return;
            }
            // A refusal settles the matter too. The mark goes and the load continues, so the
            // record's values replace those that were refused.
            RecordSaveQueue::ClearPending(store);
        }
    }

    auto read = DBreference->Load(done, uid);
    co_await WaitFor{read};
    // No wait follows this point, so lowering the counter here does not let a button press save
    // the old values before the record's are stored.
    --loads_;
    if (!read.succeeded()) {
        log::Warn("Failed to register task with {0}",
                  read.cancelled() ? "cancelled" : read.error());
        FinishLoad();
        co_return;
    }
    const RecordSnapshot& snapshot = read.result();
    // A user without a record starts from the defaults, and revision 0 tells the queue that none
    // has been read. Nothing is saved to the record here.
    if (!snapshot.exists) {
        ResetGameData();
        saves_.SetKnownRevision(0);
        FinishLoad();
        co_return;
    }
    DecodedRecord decoded;
    std::string problem;
    // Everything is decoded into a separate list before the store is touched, so a bad entry
    // cannot leave the device with half of a record.
    if (!DecodeRecord(snapshot.items, GlobalValue::Of(engine()), decoded, problem)) {
        log::Error("The record of {0} is refused, the local progress is kept: {1}", uid, problem);
        FinishLoad();
        co_return;
    }
    // This waits until decoding has succeeded; after a refused record the local progress stays,
    // and so does its mark.
    DropOthersPending();
    if (store.ApplyChanges(decoded.writes)) {
        // The revision is adopted only when the values were stored. Otherwise later saves would
        // claim to build on a revision this device does not hold. The ad cooldown is likewise
        // recalculated after the write, when the loaded claim time can be read.
        saves_.SetKnownRevision(snapshot.revision);
        if (rewardedAdsScript) rewardedAdsScript->CalculateElapsedTime();
    } else {
        log::Error("The record of {0} could not be stored on this device", uid);
    }
    FinishLoad();
}

// Also reached after failed loads, so it must not assume that a record was read. It runs after the
// store was written, which gives the account's display name the last word on the stored Username.
void AuthManager::FinishLoad() {
    const std::string name = User ? User->displayName : std::string();
    SetText(usernameField, name);
    if (UIManager* screens = Screens(engine())) screens->UserDataScreen();
    LocalStore(engine()).SetString(GlobalValue::Username, name);
    SetText(confirmLoginText, "");
    ClearLoginFeilds();
    ClearRegisterFeilds();
}

// "user" and "signedIn" can disagree: after signing out, User still gives a uid while the service
// no longer reports that user as current.
nlohmann::json AuthManager::Report() {
    nlohmann::json r = {
        {"service", Services(engine()).accounts->kind()},
        {"status", DependencyStatusName(dependencyStatus)},
        {"signedIn", User.has_value() && auth && auth->CurrentUserId() == User->uid},
        {"user", User ? nlohmann::json(User->uid) : nlohmann::json(nullptr)},
        {"recordIdle", RecordIdle()},
        {"pendingSave", RecordSaveQueue::Pending(LocalStore(engine())).has_value()},
    };
    return r;
}

// The form references and the resend timer's state are registered; auth, User and DBreference are
// set at run time and are not.
void AuthManager::Register(Registry& r) {
    r.Register<AuthManager>("AuthManager")
        .field("t", &AuthManager::t)
        .field("emailLoginField", &AuthManager::emailLoginField)
        .field("passwordLoginField", &AuthManager::passwordLoginField)
        .field("warningLoginText", &AuthManager::warningLoginText)
        .field("confirmLoginText", &AuthManager::confirmLoginText)
        .field("usernameRegisterField", &AuthManager::usernameRegisterField)
        .field("emailRegisterField", &AuthManager::emailRegisterField)
        .field("passwordRegisterField", &AuthManager::passwordRegisterField)
        .field("passwordRegisterVerifyField", &AuthManager::passwordRegisterVerifyField)
        .field("warningRegisterText", &AuthManager::warningRegisterText)
        .field("forgetPassEmail", &AuthManager::forgetPassEmail)
        .field("resendTimer", &AuthManager::resendTimer)
        .field("resendTimerText", &AuthManager::resendTimerText)
        .field("resendTimerOnCooldown", &AuthManager::resendTimerOnCooldown)
        .field("submitBtn", &AuthManager::submitBtn)
        .field("ConfirmationUI", &AuthManager::ConfirmationUI)
        .field("usernameField", &AuthManager::usernameField)
        .op("LoginButton", &AuthManager::LoginButton)
        .op("RegisterButton", &AuthManager::RegisterButton)
        .op("GoogleSignInClick", &AuthManager::GoogleSignInClick)
        .op("forgetPass", &AuthManager::forgetPass)
        .op("CloseConfirmationScreen", &AuthManager::CloseConfirmationScreen)
        .op("SignOutButton", &AuthManager::SignOutButton)
        .op("ClearLoginFeilds", &AuthManager::ClearLoginFeilds)
        .op("ClearRegisterFeilds", &AuthManager::ClearRegisterFeilds)
        .op("ScoreboardButton", &AuthManager::ScoreboardButton)
        .op("SignInWithGoogle", &AuthManager::SignInWithGoogle)
        .op("SaveDataButton", &AuthManager::SaveDataButton)
        .op("TestMode", &AuthManager::TestMode);
}

// The amounts go to the store first because the save reads them from there. With nobody signed in
// they still change on this device.
void AuthManager::TestMode() {
    KeyValueStore& store = LocalStore(engine());
    store.SetInt(GlobalValue::Coins, 9999);
    store.SetInt(GlobalValue::KELPBucks, 9999);
    SaveDataButton();
}

}  // namespace kelp
