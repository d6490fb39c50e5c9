/*
 * Runs each panel operation as a coroutine: a button's onClick names an op, the op starts a
 * routine, and the routine puts its asynchronous call between Busy and Idle. Start wires the
 * buttons by text, so those names must match the ops given to Register. StartUp initialises the
 * player services and only then subscribes to their notices, keeping the subscription number for
 * OnDestroy. The save and load routines share data_kelpBucksAmt, so a successful load replaces the
 * amount that the next save adds to.
 */
#include "game/accounts/cairn_authentication.h"

#include <charconv>
#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/accounts/my_functions.h"
#include "game/accounts/player_failures.h"
#include "game/flow/game_context.h"

namespace kelp {

namespace {
// At this rate a full turn takes 18 seconds.
constexpr float kSpinDegreesPerSecond = 20;
}

// Narrows [begin, end) past the blanks and lets from_chars read what is left. " +250\n" becomes
// "250" and gives 250; "12.5" stops at the point and is refused. `out` is written only on success,
// so the caller's amount survives a bad text.
bool ParseKelpBucks(const std::string& text, int& out) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\n'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n'))
        --end;
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over here.
    if (begin < end && text[begin] == '+') ++begin;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
    // The error code also catches overflow, such as 2147483648, and the pointer test catches
    // characters left over after the digits.
    if (begin == end || ec != std::errc() || ptr != text.data() + end) return false;
    out = value;
    return true;
}

void CairnAuthentication::Start() {
    // Looked up once, so that Update does not search on every frame; Update does nothing while
    // this is null.
    _saveIndicator = engine().FindWithTag("Rotate");
    if (_testSaveButton) _testSaveButton->onClick.push_back({&gameObject(), "TestSaveData", {}});
    if (_testLoadButton) _testLoadButton->onClick.push_back({&gameObject(), "TestLoadData", {}});
    if (_testLogInButton)
        _testLogInButton->onClick.push_back({&gameObject(), "AnonymousLogin", {}});
    StartRoutine(StartUp());
}

Routine CairnAuthentication::StartUp() {
    PlayerAuth& auth = *Services(engine()).playerAuth;
    AsyncOperation init = auth.Initialize(engine().completions());
    co_await WaitFor(init);
    // Leaving here keeps subscription_ at 0, so OnDestroy has nothing to undo.
    if (init.faulted()) {
        log::Warn("CairnAuthentication: the player services did not start: {}", init.error());
        co_return;
    }
    if (_saveGroup) _saveGroup->SetActive(false);
    log::Info("{}", ServicesStateName(auth.State()));
    std::shared_ptr<PlayerAuth> held = Services(engine()).playerAuth;
    // The handler is kept by the service it reports on; a shared pointer captured there would let
    // the service keep itself alive. The handler does not capture the component either.
    std::weak_ptr<PlayerAuth> weak = held;
    subscription_ = held->Subscribe([weak](const PlayerAuthNotice& n) {
        switch (n.event) {
            case PlayerAuthEvent::SignedIn:
                if (auto a = weak.lock()) log::Info("PlayerID: {}", a->PlayerId());
                break;
            case PlayerAuthEvent::SignInFailed:
                log::Error("{}", n.error);
                break;
            case PlayerAuthEvent::SignedOut:
                log::Info("Player signed out.");
                break;
            case PlayerAuthEvent::Expired:
                log::Info("Player session could not be refreshed and expired.");
                break;
        }
    });
}

void CairnAuthentication::Update() {
    // Scaling by deltaTime keeps the speed independent of the frame rate: a frame of 0.05 s turns
    // the object by 1 degree.
    if (_saveIndicator)
        _saveIndicator->transform().localRotation +=
            kSpinDegreesPerSecond * engine().time().deltaTime;
}

void CairnAuthentication::OnDestroy() {
    // 0 means that no subscription was made, because StartUp failed or has not got that far.
    if (subscription_ != 0) Services(engine()).playerAuth->Unsubscribe(subscription_);
    subscription_ = 0;
}

// Switching the button off keeps the same operation from being clicked again while it runs. Each
// path out of a routine that calls this must call Idle with the same button, or the button stays
// off.
void CairnAuthentication::Busy(const char* text, const Ref<UIButton>& button) {
    if (_saveGroup) _saveGroup->SetActive(true);
    if (_saveText) _saveText->text = text;
    if (button) button->interactable = false;
}

void CairnAuthentication::Idle(const Ref<UIButton>& button) {
    if (button) button->interactable = true;
    if (_saveGroup) _saveGroup->SetActive(false);
}

void CairnAuthentication::AnonymousLogin() {
    StartRoutine(SignInAnonymouslyAsync());
}

// Three requests run in turn, and a failure ends the routine before the next is sent. A failure in
// either name step leaves the player signed in, as nothing here undoes the first step.
Routine CairnAuthentication::SignInAnonymouslyAsync() {
    Busy("Logging in...", _testLogInButton);
    PlayerAuth& auth = *Services(engine()).playerAuth;
    AsyncOperation signIn = auth.SignInAnonymously(engine().completions());
    co_await WaitFor(signIn);
    if (signIn.faulted()) {
        Idle(_testLogInButton);
        LogPlayerFailure(signIn);
        co_return;
    }
    log::Info("Sign in anonymously succeeded!");
    log::Info("PlayerID: {}", auth.PlayerId());
    AsyncResult<std::string> named = auth.UpdatePlayerName(engine().completions(), "Tolo");
    co_await WaitFor(named);
    if (named.faulted()) {
        Idle(_testLogInButton);
        LogPlayerFailure(named);
        co_return;
    }
    // The name is read back, so the label shows what the service answers and not the text sent
    // above.
    AsyncResult<std::string> name = auth.GetPlayerName(engine().completions());
    co_await WaitFor(name);
    if (name.faulted()) {
        Idle(_testLogInButton);
        LogPlayerFailure(name);
        co_return;
    }
    if (descTXT_test) descTXT_test->text = "Player name: " + name.result();
    Idle(_testLogInButton);
}

void CairnAuthentication::TestSaveData() {
    StartRoutine(SaveRoutine());
}

// The amount grows before the save is sent and is not taken back on failure: from 0, a failed save
// followed by another sends 200. The largest amount that still gains the full 100 is 2147483547.
Routine CairnAuthentication::SaveRoutine() {
    // Saturating: a test amount past int32 stays at its largest.
    data_kelpBucksAmt = data_kelpBucksAmt > INT32_MAX - 100 ? INT32_MAX : data_kelpBucksAmt + 100;
    Busy("Saving...", _testSaveButton);
    AsyncOperation save = MyFunctions::SaveCloudData(engine(), "KELPBucks", data_kelpBucksAmt);
    co_await WaitFor(save);
    if (save.faulted()) log::Error("CairnAuthentication: the test save failed: {}", save.error());
    Idle(_testSaveButton);
}

void CairnAuthentication::TestLoadData() {
    StartRoutine(LoadRoutine());
}

Routine CairnAuthentication::LoadRoutine() {
    Busy("Loading...", _testLoadButton);
    AsyncResult<std::string> load = MyFunctions::LoadCloudData(engine(), "KELPBucks");
    co_await WaitFor(load);
    if (load.faulted()) {
        log::Error("CairnAuthentication: the test load failed: {}", load.error());
        Idle(_testLoadButton);
        co_return;
    }
    // A text that does not parse is only a warning: the old amount stays and is still shown below.
    if (!ParseKelpBucks(load.result(), data_kelpBucksAmt)) {
        log::Warn("CairnAuthentication: the loaded KELP Bucks are not a whole number; {} kept",
                  data_kelpBucksAmt);
    }
    Idle(_testLoadButton);
    // Appended, so repeated loads add lines until a sign-in replaces the whole text.
    if (descTXT_test) descTXT_test->text += "\n KELP Bucks: " + std::to_string(data_kelpBucksAmt);
}

void CairnAuthentication::Register(Registry& r) {
    r.Register<CairnAuthentication>("CairnAuthentication")
        .field("descTXT_test", &CairnAuthentication::descTXT_test)
        .field("_saveGroup", &CairnAuthentication::_saveGroup)
        .field("_saveText", &CairnAuthentication::_saveText)
        .field("_testSaveButton", &CairnAuthentication::_testSaveButton)
        .field("_testLoadButton", &CairnAuthentication::_testLoadButton)
        .field("_testLogInButton", &CairnAuthentication::_testLogInButton)
        .field("data_kelpBucksAmt", &CairnAuthentication::data_kelpBucksAmt)
        .op("AnonymousLogin", &CairnAuthentication::AnonymousLogin)
        .op("TestSaveData", &CairnAuthentication::TestSaveData)
        .op("TestLoadData", &CairnAuthentication::TestLoadData);
}

}  // namespace kelp
