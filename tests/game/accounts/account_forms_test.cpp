// The account forms on the service core in this process: what each failure says, the
// registration's checks in order, what a registration leaves, the reset countdown, Google's
// endings, and the account object's copies.
#include <gtest/gtest.h>

#include "game/accounts/score_element.h"
#include "game/accounts/sign_out_firebase.h"
#include "tests/game/accounts/account_fixture.h"

namespace kelp::testing {
namespace {

// The account registered first is what tells the last two cases apart: an unknown address gives
// "Account does not exist", while the known one with password2 gives "Wrong Password". The cases
// run on one form in one game, so each pass sets again every text it later checks.
TEST(AccountForms, EverySignInFailureShowsTheTextOfItsCode) {
    TempDataDir dir;
    AccountGame g(dir.str());
    ASSERT_TRUE(g.RegisterAs("taken@example.com", "password1", "Taken"));
    g.objects.auth->SignOutButton();
    struct Case {
        const char* email;
        const char* password;
        const char* text;
    };
    const Case cases[] = {
        {"", "password1", "Missing Email"},                // 37, sent to the service as typed
        {"taken@example.com", "", "Missing Password"},     // 38
        {"not-an-address", "password1", "Invalid Email"},  // 11
        {"nobody@example.com", "password1", "Account does not exist"},  // 14
        {"taken@example.com", "password2", "Wrong Password"},           // 12
    };
    for (const Case& c : cases) {
        // A marker the login has no reason to write. A failed login must leave confirmLogin alone,
        // and both clearing it and filling it would show against this text.
        g.objects.confirmLogin->text = "before";
        g.objects.email->text = c.email;
        g.objects.password->text = c.password;
        // RunUntil waits for this marker to change, so it has to be set before LoginButton.
        // Without it the text left by the previous case would end the wait at once, and the check
        // would read an old answer.
        g.objects.warningLogin->text = "(pending)";
        g.objects.auth->LoginButton();
        ASSERT_TRUE(g.RunUntil([&] { return g.objects.warningLogin->text != "(pending)"; }));
        EXPECT_EQ(g.objects.warningLogin->text, c.text) << c.email << " / " << c.password;
        EXPECT_EQ(g.objects.confirmLogin->text, "before") << "left as it was";
        EXPECT_EQ(g.objects.email->text, c.email) << "the form keeps its contents";
    }
    // Offline: no code the form knows.
    g.flaky->offline = true;
    // These are the address and password registered above, so only the cut line can make this
    // login fail. The form then falls back to its general text.
    g.objects.email->text = "taken@example.com";
    g.objects.password->text = "password1";
    g.objects.warningLogin->text = "(pending)";
    g.objects.auth->LoginButton();
    ASSERT_TRUE(g.RunUntil([&] { return g.objects.warningLogin->text != "(pending)"; }));
    EXPECT_EQ(g.objects.warningLogin->text, "Login Failed!");
}

// Covers both halves of the registration: the checks the form makes by itself, which must answer
// inside RegisterButton, and the service's refusals, which arrive after some frames.
TEST(AccountForms, RegistrationChecksInOrderAndMapsTheServiceCodes) {
    TempDataDir dir;
    AccountGame g(dir.str());
    // This account is what the "Email Already In Use" row collides with.
    ASSERT_TRUE(g.RegisterAs("first@example.com", "password1", "First"));
    struct Case {
        const char* name;
        const char* email;
        const char* password;
        const char* verify;
        const char* text;
        bool asksService;
    };
    const Case cases[] = {
        {"", "a@example.com", "password1", "different", "Missing Username", false},
        {"Name", "a@example.com", "password1", "Password1", "Password Does Not Match!", false},
        {"Name", "", "password1", "password1", "Missing Email", true},
        {"Name", "a@example.com", "", "", "Missing Password", true},
        {"Name", "FIRST@example.com", "password1", "password1", "Email Already In Use", true},
        {"Name", "b@example.com", "short", "short", "Weak Password", true},
        {"Name", "not-an-address", "password1", "password1", "Register Failed!", true},
    };
    for (const Case& c : cases) {
        g.objects.regName->text = c.name;
        g.objects.regEmail->text = c.email;
        g.objects.regPassword->text = c.password;
        g.objects.regVerify->text = c.verify;
        g.objects.warningRegister->text = "(pending)";
        g.objects.auth->RegisterButton();
        // No frame has run since RegisterButton, so the text must already be there. Running frames
        // first would hide a check that had moved behind the service call.
        if (!c.asksService) {
            // Decided before any frame: the service is never asked.
            EXPECT_EQ(g.objects.warningRegister->text, c.text);
            continue;
        }
        ASSERT_TRUE(g.RunUntil([&] { return g.objects.warningRegister->text != "(pending)"; }));
        EXPECT_EQ(g.objects.warningRegister->text, c.text) << c.email;
        EXPECT_EQ(g.objects.regEmail->text, c.email) << "the form keeps its contents";
    }
}

// Follows one registration through the places it changes: the screens and form fields, the local
// store, and the record at the service. The store is filled with old progress first, so that
// replaced values can be told from values that were never there.
TEST(AccountForms, ARegistrationEndsOnTheLoginScreenWithTheNewPlayersRecord) {
    TempDataDir dir;
    AccountGame g(dir.str());
    // Progress from before the registration is replaced.
    g.store().SetInt(GlobalValue::Coins, 500);
    // Set so that the HasKey check further down means something: the registration has to remove
    // the timer, not merely avoid writing one.
    g.store().SetString(GlobalValue::StartRewardAdsTimer, "2026-03-01T14:05:09.1234567+01:00");
    ASSERT_TRUE(g.RegisterAs("new@example.com", "password1", "Newcomer"));
    EXPECT_EQ(g.objects.warningRegister->text, "");
    EXPECT_TRUE(g.objects.login->activeSelf());
    EXPECT_FALSE(g.objects.reg->activeSelf());
    EXPECT_FALSE(g.objects.userData->activeSelf()) << "no switch to the user-data screen";
    for (UIInputField* f : {g.objects.email, g.objects.password, g.objects.regName,
                            g.objects.regEmail, g.objects.regPassword, g.objects.regVerify})
        EXPECT_EQ(f->text, "");

    KeyValueStore& s = g.store();
    // The default of -1 tells a missing key from a stored 0, so these lines prove that the
    // registration wrote the values.
    EXPECT_EQ(s.GetInt(GlobalValue::Coins, -1), 0);
    EXPECT_EQ(s.GetInt(GlobalValue::Bullets, -1), 10);
    EXPECT_EQ(s.GetInt(GlobalValue::Lives, -1), 10);
    EXPECT_FALSE(s.HasKey(GlobalValue::StartRewardAdsTimer));

    // The record as the service keeps it.
    auto signedIn = g.flaky->SignIn("new@example.com", "password1");
    // std::get throws when the variant holds something else, so a failed sign-in has to end the
    // test here.
    ASSERT_TRUE(std::holds_alternative<SessionTokens>(signedIn));
    const SessionTokens& tokens = std::get<SessionTokens>(signedIn);
    EXPECT_EQ(tokens.user.displayName, "Newcomer");
    auto got = g.core->GetRecord(tokens.accessToken, tokens.user.uid);
    ASSERT_TRUE(std::holds_alternative<RecordSnapshot>(got));
    const RecordSnapshot& rec = std::get<RecordSnapshot>(got);
    ASSERT_TRUE(rec.exists);
    // Finds an item by its key. ASSERT macros work only in functions returning void, so a missing
    // key is recorded with ADD_FAILURE and a default value is returned to the caller.
    auto item = [&](const std::string& key) -> RecordValue {
        for (const auto& [k, v] : rec.items)
            if (k == key) return v;
        ADD_FAILURE() << "no " << key;
        return {};
    };
    // These are the record's own names, which differ from the store's: the 10 under "skillshots"
    // is the 10 read above as Bullets.
    const std::pair<const char*, int> ints[] = {
        {"coins", 0},        {"kelpbucks", 0},      {"skillshots", 10},    {"lives", 10},
        {"points", 0},       {"worldUnlocked1", 1}, {"worldUnlocked2", 0}, {"worldUnlocked3", 0},
        {"chosenCharID", 1}, {"chosenWeaponID", 1}, {"chosenSkillID", 1},
    };
    for (const auto& [key, value] : ints) EXPECT_EQ(std::get<int32_t>(item(key)), value) << key;
    // Thirty flags in three runs of ten: characters, weapons, skills. The 1s stand at positions 0,
    // 10 and 20, so a new player owns the first of each, which agrees with the three chosen IDs of
    // 1 above.
    EXPECT_EQ(std::get<std::string>(item("unlockedItems")), "100000000010000000001000000000");
    EXPECT_EQ(std::get<std::string>(item("rewardAdsClaimed")), "0");
    const std::string created = std::get<std::string>(item("dateAccCreated"));
    EXPECT_TRUE(ParseIso8601(created).has_value()) << created;
    // Comparing lengths pins the written form without knowing the time: 33 characters, with seven
    // digits of fraction and a numeric offset. A time ending in Z or with fewer digits could still
    // parse but would be shorter.
    EXPECT_EQ(created.size(), std::string("2026-03-01T14:05:09.1234567+01:00").size());
}

// Takes the reset form through a refused empty address, a request that is accepted, and the whole
// countdown. The form has to stay locked for as long as resendTimerOnCooldown is set and open
// again when it ends.
TEST(AccountForms, TheResetCooldownCountsDownAndLocksTheFormUntilItEnds) {
    TempDataDir dir;
    AccountGame g(dir.str());
    ASSERT_TRUE(g.RegisterAs("reset@example.com", "password1", "Resetter"));
    // An empty address is only logged.
    log::ClearCaptured();
    g.objects.forgetEmail->text = "";
    g.objects.auth->forgetPass();
    // A few frames give a wrongly started request or countdown the chance to show itself before
    // the flag is checked.
    g.Frames(3);
    EXPECT_FALSE(g.objects.auth->resendTimerOnCooldown);
    bool logged = false;
    for (const auto& l : log::Captured())
        logged = logged || l.text == "Fields Empty! Please Input Details in all Fields";
    EXPECT_TRUE(logged);

    g.objects.forgetEmail->text = "reset@example.com";
    g.objects.auth->forgetPass();
    // The lock and the emptied field are checked only once the cooldown has begun, because the
    // request does not have to finish within forgetPass itself.
    ASSERT_TRUE(g.RunUntil([&] { return g.objects.auth->resendTimerOnCooldown; }));
    EXPECT_TRUE(g.objects.confirmation->activeSelf());
    EXPECT_EQ(g.objects.forgetEmail->text, "");
    EXPECT_FALSE(g.objects.submit->interactable);
    EXPECT_FALSE(FieldInteractable(g.objects.forgetEmail));
    // The mail reaches the outbox of the data directory (written by a thread of its own).
    auto mails = [&] {
        // Counts the .eml files only: the comparison yields a bool, which adds 1 or 0. Files with
        // another extension do not count as mail.
        int n = 0;
        for (const auto& f : fs::directory_iterator(dir.path() / "outbox"))
            n += f.path().extension() == ".eml";
        return n;
    };
    // This wait goes by real time and runs no engine frames, since the mail is written by another
    // thread. The ten seconds only bound a failure; a mail that is there ends the loop at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mails() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(mails(), 1);

    // Collects each text once, in the order shown, starting with the one already visible when the
    // cooldown began. Many frames show the same second, so a text is added only when it differs
    // from the last: "1:00", "0:59" and so on down to "0:00", then the prompt.
    std::vector<std::string> shown = {g.objects.timerText->text};
    // The frame limit keeps a countdown that never ends from hanging the test. The checks on the
    // last text and on the unlocked button would then fail.
    for (int frame = 0; frame < 3100 && g.objects.auth->resendTimerOnCooldown; ++frame) {
        g.engine->Frame();
        if (shown.empty() || shown.back() != g.objects.timerText->text)
            shown.push_back(g.objects.timerText->text);
        // Asked again after the frame, because the frame that ends the cooldown may also unlock
        // the button.
        if (g.objects.auth->resendTimerOnCooldown) {
            EXPECT_FALSE(g.objects.submit->interactable) << "frame " << frame;
        }
    }
    // Guards the indexes below: shown[1] and shown[size - 2] need enough entries, and an EXPECT
    // would let the test run on into them.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], "1:00");
    EXPECT_EQ(shown[1], "0:59");
    // Zero has to be shown as a time of its own before the prompt takes its place.
    EXPECT_EQ(shown[shown.size() - 2], "0:00");
    EXPECT_EQ(shown.back(), "Enter your email...");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "0:30"), shown.end());
    EXPECT_TRUE(g.objects.submit->interactable);
    EXPECT_TRUE(FieldInteractable(g.objects.forgetEmail));
    EXPECT_EQ(GlobalValue::GetTimeFormat(60), "1:00");
}

// Goes through three ways a Google sign-in can end without a user. Cancel and Fault end at Google,
// while Token hands over an ID token that the service then refuses because it has no Google
// sign-in configured. In each case the player stays on the user-data screen and reads the reason
// there.
TEST(AccountForms, GoogleEndingsShowTheirTextsOnTheUserDataScreen) {
    TempDataDir dir;
    AccountGame g(dir.str());
    struct Case {
        ScriptedGoogle::Ending ending;
        const char* text;
    };
    const Case cases[] = {
        {ScriptedGoogle::Ending::Cancel, "Login Cancelled"},
        {ScriptedGoogle::Ending::Fault, "Faulted"},
        {ScriptedGoogle::Ending::Token,
         "SignInWithCredentialAsync encountered an error: Google sign-in is not configured"},
    };
    for (const Case& c : cases) {
        // Back to the login screen before each case. The previous case left the user-data screen
        // open, so the check right after the click would otherwise prove nothing.
        g.objects.ui->LoginScreen();
        g.google->ending = c.ending;
        g.google->idToken = "header.payload.signature";
        g.objects.t->text = "(pending)";
        g.objects.auth->GoogleSignInClick();
        EXPECT_TRUE(g.objects.userData->activeSelf()) << "shown without waiting";
        ASSERT_TRUE(g.RunUntil([&] { return g.objects.t->text != "(pending)"; }));
        EXPECT_EQ(g.objects.t->text, c.text);
        EXPECT_TRUE(g.objects.userData->activeSelf());
        EXPECT_FALSE(g.objects.auth->User.has_value());
    }
    // Read after the loop, so this is what the sign-in client was last configured with. The client
    // ID has to be the one held in GlobalValue.
    EXPECT_EQ(g.google->configured.webClientId, GlobalValue::Of(*g.engine).GoogleWebAPI);
    EXPECT_TRUE(g.google->configured.requestIdToken);
    EXPECT_TRUE(g.google->configured.requestEmail);
    EXPECT_FALSE(g.google->configured.useGameSignIn);
}

// A second object with the same two components must give way: the instances registered for the
// engine stay the first ones, and the copy goes with its whole object.
TEST(AccountForms, ASecondAccountObjectNeverReplacesTheFirst) {
    TempDataDir dir;
    AccountGame g(dir.str());
    AuthManager* first = g.objects.auth;
    UIManager* firstUi = g.objects.ui;
    log::ClearCaptured();
    GameObject* copy = g.engine->CreateObject("Firebase copy");
    UIManager* secondUi = copy->AddComponent<UIManager>();
    AuthManager* second = copy->AddComponent<AuthManager>();
    // The frames let the copy start, notice the first instance and be removed. After them the copy
    // is looked up by name, and the pointer to its AuthManager is not used again.
    g.Frames(3);
    EXPECT_EQ(AuthManager::Instance(*g.engine), first);
    EXPECT_EQ(UIManager::Instance(*g.engine), firstUi);
    EXPECT_FALSE(secondUi->enabled());
    (void)second;
    EXPECT_EQ(g.engine->Find("Firebase copy"), nullptr) << "the copy removed its object";
    bool said = false;
    for (const auto& l : log::Captured())
        said = said || l.text == "Instance already exists, destroying object!";
    EXPECT_TRUE(said);
    // The first object must come through untouched; removing the wrong one of the two would show
    // here.
    EXPECT_TRUE(g.objects.root->activeSelf());
}

}  // namespace
}  // namespace kelp::testing

namespace kelp::testing {
namespace {

// Checks two small components that need little more than an engine: the button that signs out
// through the account object, and the row that writes a score into four texts.
TEST(AccountForms, TheSignOutButtonAndTheScoreRowDoWhatTheySay) {
    TempDataDir dir;
    AccountGame g(dir.str());
    ASSERT_TRUE(g.RegisterAs("leaver@example.com", "password1", "Leaver"));
    // A registration ends on the login screen, so a sign-in has to follow before there is a
    // session to leave.
    ASSERT_TRUE(g.SignInAs("leaver@example.com", "password1"));
    GameObject* row = g.engine->CreateObject("Sign out");
    UIButton* button = row->AddComponent<UIButton>();
    SignOutFirebase* wiring = row->AddComponent<SignOutFirebase>();
    // The button is assigned before any frame runs, so the component has it when it starts. Its
    // authManager is left unset here, because finding that is the component's own work.
    wiring->_signOutButton = button;
    g.Frames(2);
    ASSERT_EQ(wiring->authManager, g.objects.auth) << "found through the tag";
    // Typed text gives the sign-out something to clear; an empty field would pass the later check
    // by itself.
    g.objects.email->text = "typed";
    button->Click();
    EXPECT_FALSE(Services(*g.engine).accounts->CurrentUser().has_value());
    EXPECT_TRUE(g.objects.login->activeSelf());
    EXPECT_EQ(g.objects.email->text, "") << "the forms are cleared";
    // Two states are kept apart: the account service no longer has a current user, while
    // AuthManager's User still holds the last one. Code that needs to know whether somebody is
    // signed in cannot go by User alone.
    EXPECT_TRUE(g.objects.auth->User.has_value()) << "User is left as it is";

    GameObject* o = g.engine->CreateObject("Score");
    ScoreElement* score = o->AddComponent<ScoreElement>();
    score->usernameText = TextObject(*g.engine, o, "Name");
    score->killsText = TextObject(*g.engine, o, "Kills");
    score->deathsText = TextObject(*g.engine, o, "Deaths");
    score->xpText = TextObject(*g.engine, o, "XP");
    // A negative number and the largest 32-bit signed integer show that the numbers are written as
    // plain decimals, with the sign kept and no grouping or clamping.
    score->NewScoreElement("Kelpie", 12, -3, 2147483647);
    EXPECT_EQ(score->usernameText->text, "Kelpie");
    EXPECT_EQ(score->killsText->text, "12");
    EXPECT_EQ(score->deathsText->text, "-3");
    EXPECT_EQ(score->xpText->text, "2147483647");
}

}  // namespace
}  // namespace kelp::testing
