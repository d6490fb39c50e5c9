// The anonymous player: one installation is one player across restarts, a new data
// directory is a new one, and the secret stays in its own file; the services' start-up; the
// developer panel's texts and button states through sign-in, saves and loads, a failed
// sign-in, a failed load and an expired session.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/accounts/anonymous_sign_in.h"
#include "game/accounts/cairn_authentication.h"
#include "game/accounts/my_functions.h"
#include "tests/game/cloud/cloud_fixture.h"

namespace kelp::testing {
namespace {

// Checks anonymous sign-in, the start-up of its services, the developer panel and the login
// buttons. Each CloudGame is one running game on a data directory, and a second one on the same
// directory plays the part of a restart. Operations finish over later frames, so a test starts one
// and then pumps frames with Wait or RunUntil before it reads the outcome. For the log, a test
// notes how many lines are captured and later searches only from there, so earlier lines cannot
// satisfy a check.
bool Logged(std::size_t from, const std::string& text) {
    const auto lines = log::Captured();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].text.find(text) != std::string::npos) return true;
    return false;
}

TEST(AnonymousPlayer, OneInstallationIsOnePlayer) {
    TempDir server;
    CloudServer http(true, server, {});
    for (const std::string& url : {std::string(), http.url}) {
        TempDir dataDir;
        std::string first;
        // Taken before the first sign-in, so the search for the secret also covers the run that
        // creates it.
        const std::size_t from = log::Captured().size();
        {
            // The inner scope ends this game before the next one opens the same directory, as a
            // real restart would.
            CloudGame g(dataDir.path().string(), url);
            ASSERT_TRUE(g.SignIn()) << url;
            first = g.auth->PlayerId();
            EXPECT_FALSE(first.empty());
        }
        CloudGame again(dataDir.path().string(), url);
        ASSERT_TRUE(again.SignIn());
        EXPECT_EQ(again.auth->PlayerId(), first) << url;

        TempDir otherDir;
        CloudGame other(otherDir.path().string(), url);
        ASSERT_TRUE(other.SignIn());
        // Only the directory differs, so the identity must come from what is stored in it.
        EXPECT_NE(other.auth->PlayerId(), first) << url;

        const std::string path = dataDir / "installation-secret";
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits; 0600 lets the owner read and write and gives nobody
        // else access.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A line end would spoil both the length and the searches: a logged secret would not match
        // with the newline still attached.
        std::string secret = ReadFile(path);
        while (!secret.empty() && secret.back() == '\n') secret.pop_back();
        EXPECT_EQ(secret.size(), 64u) << "256 bits as hex";
        EXPECT_FALSE(Logged(from, secret)) << "the secret is never logged";
        EXPECT_EQ(ReadFile(dataDir / "accounts.log").find(secret), std::string::npos);
    }
}

TEST(AnonymousPlayer, ServicesStartOnceAndRefuseAnUnknownEnvironment) {
    TempDir dataDir;
    CloudGame g(dataDir.path().string(), "");
    EXPECT_EQ(g.auth->State(), ServicesState::Uninitialized);
    // Signing in too early is not refused on the spot; the operation completes later with an error
    // code.
    auto early = g.auth->SignInAnonymously(g.engine->completions());
    ASSERT_TRUE(g.Wait(early));
    EXPECT_EQ(early.code(), kPlayerNotInitialized);

    auto unknown = g.auth->Initialize(g.engine->completions(), "dev");
    // The state changes within the call, before any frame has run.
    EXPECT_EQ(g.auth->State(), ServicesState::Initializing);
    ASSERT_TRUE(g.Wait(unknown));
    EXPECT_EQ(unknown.code(), 160);
    // A failed start goes back to the beginning, so Initialize can be called again, as the next
    // step does.
    EXPECT_EQ(g.auth->State(), ServicesState::Uninitialized);

    auto first = g.auth->Initialize(g.engine->completions());
    // Joins the start already under way, so its environment name is not looked at. On its own an
    // unknown name fails, as above.
    auto second = g.auth->Initialize(g.engine->completions(), "ignored while starting");
    ASSERT_TRUE(g.Wait(first) && g.Wait(second));
    EXPECT_TRUE(first.succeeded() && second.succeeded());
    EXPECT_EQ(first.state(), second.state()) << "again: the same operation";
    EXPECT_EQ(g.auth->State(), ServicesState::Initialized);
    EXPECT_EQ(std::string(ServicesStateName(g.auth->State())), "Initialized");
}

// The developer panel as the menu's template lays it out, made in code.
struct Panel {
    // No frame runs in here, so all the panel's fields are set before its first one. The tests
    // must not run frames until this returns.
    explicit Panel(Engine& e) {
        root = e.CreateObject("Anonymous");
        desc = e.CreateObject("Description", root)->AddComponent<UIText>();
        group = e.CreateObject("Busy", root);
        GameObject* spinner = e.CreateObject("Spinner", group);
        // The spinner is not handed to the panel in any field; the tag marks it, and the panel is
        // expected to find it as _saveIndicator.
        spinner->tag = "Rotate";
        this->spinner = spinner;
        busyText = e.CreateObject("Text", group)->AddComponent<UIText>();
        login = e.CreateObject("Log In", root)->AddComponent<UIButton>();
        save = e.CreateObject("Save", root)->AddComponent<UIButton>();
        load = e.CreateObject("Load", root)->AddComponent<UIButton>();
        panel = root->AddComponent<CairnAuthentication>();
        panel->descTXT_test = desc;
        panel->_saveGroup = group;
        panel->_saveText = busyText;
        panel->_testLogInButton = login;
        panel->_testSaveButton = save;
        panel->_testLoadButton = load;
    }
    // The engine owns what these point to. They are not to be used once the root has been
    // destroyed.
    GameObject *root, *group, *spinner;
    UIText *desc, *busyText;
    UIButton *login, *save, *load;
    CairnAuthentication* panel;
};

TEST(AnonymousPanel, SignInSavesAndLoadsWithTheirTextsAndButtons) {
    TempDir dataDir;
    CloudGame g(dataDir.path().string(), "");
    Panel p(*g.engine);
    const std::size_t from = log::Captured().size();
    // Nothing in this test calls Initialize; the panel starts the services by itself.
    ASSERT_TRUE(g.RunUntil([&] { return g.auth->State() == ServicesState::Initialized; }));
    // One more frame lets the panel react to the new state before its group is checked.
    g.engine->Frame();
    EXPECT_FALSE(p.group->activeSelf()) << "hidden once started";
    EXPECT_TRUE(Logged(from, "Initialized"));
    EXPECT_EQ(p.panel->_saveIndicator, p.spinner);
    const float before = p.spinner->transform().localRotation;
    for (int i = 0; i < 50; ++i) g.engine->Frame();  // one second of 0.02 s frames
    // That is 0.4 in each frame. The group is hidden at this point, so the spinner is turned even
    // while it cannot be seen.
    EXPECT_NEAR(p.spinner->transform().localRotation - before, 20.0f, 0.01f);

    p.login->Click();
    EXPECT_TRUE(p.group->activeSelf());
    EXPECT_EQ(p.busyText->text, "Logging in...");
    EXPECT_FALSE(p.login->interactable);
    // The button is disabled for as long as the operation runs, so its return serves as the sign
    // that the work is over.
    ASSERT_TRUE(g.RunUntil([&] { return p.login->interactable; }));
    EXPECT_FALSE(p.group->activeSelf());
    EXPECT_TRUE(std::regex_match(p.desc->text, std::regex("Player name: Tolo#[0-9]{4}")))
        << p.desc->text;
    EXPECT_TRUE(Logged(from, "Sign in anonymously succeeded!"));
    EXPECT_TRUE(Logged(from, "PlayerID: " + g.auth->PlayerId()));

    // The second press saves over a value that already exists, which has to work like the first.
    for (int press = 0; press < 2; ++press) {
        p.save->Click();
        EXPECT_EQ(p.busyText->text, "Saving...");
        EXPECT_FALSE(p.save->interactable);
        ASSERT_TRUE(g.RunUntil([&] { return p.save->interactable; }));
        EXPECT_FALSE(p.group->activeSelf());
    }
    // Reads the stored value past the panel, so the check does not depend on the panel's own load.
    auto stored = MyFunctions::LoadCloudData(*g.engine, "KELPBucks");
    ASSERT_TRUE(g.Wait(stored));
    EXPECT_EQ(stored.result(), "200");

    // Cleared so that the 200 expected below can only have come from the load.
    p.panel->data_kelpBucksAmt = 0;
    // Kept because a load adds the amount below the name instead of replacing the text.
    const std::string name = p.desc->text;
    p.load->Click();
    EXPECT_EQ(p.busyText->text, "Loading...");
    EXPECT_FALSE(p.load->interactable);
    ASSERT_TRUE(g.RunUntil([&] { return p.load->interactable; }));
    EXPECT_EQ(p.panel->data_kelpBucksAmt, 200);
    EXPECT_EQ(p.desc->text, name + "\n KELP Bucks: 200");

    // A text that is no whole number leaves the amount as it was.
    auto odd = MyFunctions::SaveCloudData(*g.engine, "KELPBucks", "lots");
    ASSERT_TRUE(g.Wait(odd));
    p.load->Click();
    ASSERT_TRUE(g.RunUntil([&] { return p.load->interactable; }));
    EXPECT_EQ(p.panel->data_kelpBucksAmt, 200);
    EXPECT_FALSE(p.group->activeSelf());

    g.auth->SignOut();
    EXPECT_TRUE(Logged(from, "Player signed out."));
}

TEST(AnonymousPanel, FailuresGiveTheButtonBackAndHideTheBusyGroup) {
    TempDir dataDir;
    CloudGame g(dataDir.path().string(), "");
    Panel p(*g.engine);
    ASSERT_TRUE(g.RunUntil([&] { return g.auth->State() == ServicesState::Initialized; }));
    g.engine->Frame();

    // A load before anything was saved: the key is not found.
    std::size_t from = log::Captured().size();
    p.load->Click();
    ASSERT_TRUE(g.RunUntil([&] { return p.load->interactable; }));
    EXPECT_FALSE(p.group->activeSelf());
    EXPECT_TRUE(Logged(from, "test load failed"));

    // A sign-in whose secret cannot be kept (its file is a folder) fails as a request.
    std::filesystem::create_directory(dataDir / "installation-secret");
    // The mark is moved forward, so lines from the failed load cannot count for the sign-in.
    from = log::Captured().size();
    p.login->Click();
    ASSERT_TRUE(g.RunUntil([&] { return p.login->interactable; }));
    EXPECT_FALSE(p.group->activeSelf());
    EXPECT_TRUE(Logged(from, "RequestFailedException"));
    EXPECT_EQ(p.desc->text, "");
}

TEST(AnonymousPanel, NoServerMeansARequestFailure) {
    TempDir dataDir;
    CloudGame g(dataDir.path().string(), "http://127.0.0.1:9");
    Panel p(*g.engine);
    const std::size_t from = log::Captured().size();
    ASSERT_TRUE(g.RunUntil([&] { return Logged(from, "did not start"); }));
    // The group is hidden only when the start succeeds, so here it stays up.
    EXPECT_TRUE(p.group->activeSelf()) << "start-up ended at its wait";
    auto signIn = g.auth->SignInAnonymously(g.engine->completions());
    ASSERT_TRUE(g.Wait(signIn));
    // A failed start leaves the service as if it had never been started: the code is the one for
    // signing in too early.
    EXPECT_EQ(signIn.code(), kPlayerNotInitialized);
}

TEST(AnonymousPanel, AnExpiredSessionIsReportedAndHandlersGoWithThePanel) {
    TempDir dataDir;
    CloudGame g(dataDir.path().string(), "");
    Panel p(*g.engine);
    ASSERT_TRUE(g.RunUntil([&] { return g.auth->State() == ServicesState::Initialized; }));
    g.engine->Frame();
    p.login->Click();
    ASSERT_TRUE(g.RunUntil([&] { return p.login->interactable; }));
    ASSERT_TRUE(g.auth->IsSignedIn());

    // From here the session counts as lapsed, so the next save is refused and the player is signed
    // out, while the panel still has to clean up.
    g.lapsing->lapsed = true;
    std::size_t from = log::Captured().size();
    p.save->Click();
    ASSERT_TRUE(g.RunUntil([&] { return p.save->interactable; }));
    EXPECT_TRUE(Logged(from, "Player session could not be refreshed and expired."));
    EXPECT_FALSE(g.auth->IsSignedIn());
    EXPECT_FALSE(p.group->activeSelf());

    // Once the panel is gone, its handlers are too.
    g.lapsing->lapsed = false;
    g.engine->Destroy(p.root);
    // Lets the destruction take effect before the log is marked.
    g.engine->Frame();
    from = log::Captured().size();
    // Signing in and out on the same service raises the events the panel used to log. A handler
    // left behind would show up here, and would act for a panel that no longer exists.
    ASSERT_TRUE(g.SignIn());
    g.auth->SignOut();
    g.engine->Frame();
    EXPECT_FALSE(Logged(from, "PlayerID: "));
    EXPECT_FALSE(Logged(from, "Player signed out."));
}

TEST(AnonymousPanel, TheLoginButtonsHandlersAndTheAmountsText) {
    TempDir dataDir;
    CloudGame g(dataDir.path().string(), "");
    GameObject* o = g.engine->CreateObject("Buttons");
    auto* m = o->AddComponent<AuthenticationManager>();
    const std::size_t from = log::Captured().size();
    m->GooglePlayLoginClicked();
    EXPECT_TRUE(Logged(from, "I have not implemented this :)"));
    m->AnonymousLoginClicked();
    // Nothing has started the services before this, so the manager has to see to that as well as
    // to the sign-in.
    ASSERT_TRUE(g.RunUntil([&] { return g.auth->IsSignedIn(); }));
    g.engine->Frame();
    EXPECT_TRUE(Logged(from, "PlayerID: " + g.auth->PlayerId()));
    // Any value that no good text gives would do; it shows whether a parse has written to v.
    int v = 7;
    EXPECT_TRUE(ParseKelpBucks(" 42 ", v));
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(ParseKelpBucks("-3", v));
    EXPECT_EQ(v, -3);
    // A fraction, trailing letters, hex and a number beyond the range of int are all refused. v is
    // reset on each turn, so a partly parsed value such as 12 from "12x" would be noticed.
    for (const char* bad : {"", "1.5", "12x", "99999999999", "0x10"}) {
        v = 7;
        EXPECT_FALSE(ParseKelpBucks(bad, v)) << bad;
        EXPECT_EQ(v, 7) << bad;
    }
}

}  // namespace
}  // namespace kelp::testing
