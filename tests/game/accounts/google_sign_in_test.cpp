// Google sign-in through the browser against a fake OpenID issuer: the code flow with PKCE,
// state and nonce and each of its endings, and a sign-in that ends with the record loaded.
#include <gtest/gtest.h>

#include "platform/backend/google_sign_in_client.h"
#include "tests/game/accounts/account_fixture.h"
#include "tests/game/accounts/test_browser.h"
#include "tests/support/fake_openid_issuer.h"

namespace kelp::testing {
namespace {

// How one sign-in ended, copied out of the operation so that it can be checked after the operation
// is gone. The user is filled in only on success.
struct Ended {
    bool succeeded = false, cancelled = false, faulted = false;
    GoogleUser user;
};

// Runs one sign-in to its end on the calling thread, with a queue of its own, so nothing left from
// an earlier attempt can reach this one.
Ended SignInOnce(GoogleSignInClient& client, const std::string& clientId) {
    auto queue = std::make_shared<CompletionQueue>();
    client.Configure({clientId, true, true, false});
    auto op = client.SignIn(queue);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The result comes through the queue, so this loop has to drain it while it waits; sleeping
    // alone would not bring the operation to its end. The 20 seconds keep a lost answer from
    // hanging the test.
    while (!op.done() && std::chrono::steady_clock::now() < until) {
        queue->DrainAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Ended e;
    e.succeeded = op.succeeded();
    e.cancelled = op.cancelled();
    e.faulted = op.faulted();
    if (op.succeeded()) e.user = op.result();
    return e;
}

// One fake issuer and one scripted browser go through the possible endings: approval gives a user,
// a denial counts as cancelled, and everything else counts as faulted.
TEST(GoogleSignInClient, TheBrowsersAnswerEndsTheSignInAsTheIssuerDecides) {
    FakeOpenIdIssuer issuer;
    auto browser = std::make_shared<TestBrowser>();
    GoogleSignInClient client({issuer.issuer(), 5}, browser);

    Ended ok = SignInOnce(client, issuer.clientId());
    ASSERT_TRUE(ok.succeeded);
    EXPECT_EQ(ok.user.email, "google.player@example.com");
    EXPECT_EQ(issuer.tokenRequests(), 1) << "the code was exchanged once, PKCE checked";
    ASSERT_EQ(browser->opened.size(), 1u);
    // A reference into the browser's list. It is read only before the next sign-in, which may add
    // an entry and move the strings.
    const std::string& url = browser->opened[0];
    EXPECT_EQ(url.rfind(issuer.issuer() + "/authorize?", 0), 0u) << url;
    EXPECT_NE(url.find("code_challenge_method=S256"), std::string::npos);
    // The browser is sent back to this machine, to a port the test does not know, so the check
    // ends at the encoded colon before it.
    EXPECT_NE(url.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
    EXPECT_NE(url.find("&state="), std::string::npos);
    // Compares the nonce in the address opened with the one the issuer received.
    EXPECT_NE(url.find("&nonce=" + issuer.lastNonce()), std::string::npos);

    struct Case {
        FakeOpenIdIssuer::Decision decision;
        bool cancelled;
        const char* what;
    };
    const Case cases[] = {
        {FakeOpenIdIssuer::Decision::Deny, true, "denied: cancelled"},
        {FakeOpenIdIssuer::Decision::WrongState, false, "another state: faulted"},
        {FakeOpenIdIssuer::Decision::TokenError, false, "a token error: faulted"},
    };
    for (const Case& c : cases) {
        issuer.SetDecision(c.decision);
        Ended e = SignInOnce(client, issuer.clientId());
        EXPECT_FALSE(e.succeeded) << c.what;
        // Together with the next line this demands exactly one of the two flags: a denial must not
        // look like a fault, nor a fault like a choice of the player.
        EXPECT_EQ(e.cancelled, c.cancelled) << c.what;
        EXPECT_EQ(e.faulted, !c.cancelled) << c.what;
    }

    issuer.SetDecision(FakeOpenIdIssuer::Decision::Approve);
    browser->visit = false;  // the player never comes back
    // A limit of 1 in place of 5, since this case has to wait it out.
    GoogleSignInClient patient({issuer.issuer(), 1}, browser);
    Ended waited = SignInOnce(patient, issuer.clientId());
    EXPECT_TRUE(waited.faulted) << "no answer in time";
    browser->opens = false;
    Ended noBrowser = SignInOnce(patient, issuer.clientId());
    EXPECT_TRUE(noBrowser.faulted);
    // Beyond this machine only https issuers are asked.
    GoogleSignInClient plain({"http://accounts.example.com", 1}, browser);
    EXPECT_TRUE(SignInOnce(plain, issuer.clientId()).faulted);
}

// Joins the real sign-in client to the account object and the service core, to show that a Google
// player's record is created, saved and brought back like any other.
TEST(GoogleSignInClient, ASuccessfulGoogleSignInLoadsTheRecord) {
    FakeOpenIdIssuer issuer;
    TempDataDir dir;
    CoreBackendOptions options;
    // The service must expect the same issuer and client ID as the sign-in client uses, or it
    // would have no grounds to accept the token.
    options.googleIssuer = issuer.issuer();
    options.googleClientId = issuer.clientId();
    AccountGame g(dir.str(), options);
    auto browser = std::make_shared<TestBrowser>();
    // Replaces the fixture's sign-in service, which has to happen before the first click.
    Services(*g.engine).google =
        std::make_shared<GoogleSignInClient>(GoogleSignInOptions{issuer.issuer(), 10}, browser);
    GlobalValue::Of(*g.engine).GoogleWebAPI = issuer.clientId();
    g.objects.auth->configuration.webClientId = issuer.clientId();

    // First sign-in: no record yet, so the new player's values; then progress is saved.
    g.store().SetInt(GlobalValue::Coins, 50);
    g.objects.auth->GoogleSignInClick();
    ASSERT_TRUE(g.RunUntil([&] { return g.objects.auth->User.has_value(); }));
    // User being set does not mean the record has been loaded, so the store is read only after
    // everything has settled.
    ASSERT_TRUE(g.Settle());
    EXPECT_EQ(g.objects.auth->User->email, "google.player@example.com");
    EXPECT_EQ(g.store().GetInt(GlobalValue::Coins, -1), 0);
    EXPECT_EQ(g.objects.userName->text, "Google Player");
    g.store().SetInt(GlobalValue::Coins, 4321);
    g.objects.auth->SaveDataButton();
    ASSERT_TRUE(g.Settle());

    // Signed out, progress gone from the device; the next Google sign-in brings it back.
    g.objects.auth->SignOutButton();
    // With the store emptied, 4321 can come back only from the service.
    g.store().DeleteAll();
    // The sign-out leaves User set, so without this reset the wait below would end at once, before
    // the second sign-in had done anything.
    g.objects.auth->User.reset();
    g.objects.auth->GoogleSignInClick();
    ASSERT_TRUE(g.RunUntil([&] { return g.objects.auth->User.has_value(); }));
    ASSERT_TRUE(g.Settle());
    EXPECT_EQ(g.store().GetInt(GlobalValue::Coins, -1), 4321);
    EXPECT_EQ(g.objects.t->text, "") << "no failure shown";
}

}  // namespace
}  // namespace kelp::testing
