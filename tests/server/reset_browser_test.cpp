// The reset page in real Chromium: the link from the outbox mail is opened, the form filled
// twice and sent; the new password signs in and the old one is wrong. A spent or expired link,
// a form without its CSRF cookie and a post from a page of another origin are refused.
#include <gtest/gtest.h>

#include "tests/server/web_driver.h"

namespace kelp::testing {
namespace {

std::string LinkOf(const std::string& mail) {
    const std::size_t at = mail.find("http://");
    if (at == std::string::npos) return "";
    std::size_t end = at;
    while (end < mail.size() && mail[end] != '\r' && mail[end] != '\n' && mail[end] != ' ') ++end;
    return mail.substr(at, end - at);
}

// The browser is declared last, so it is destroyed first, before the server it talks to and the
// directory it was given.
class ResetInBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(api.Register("browser@example.com", "old password").status, 201);
    }
    std::string MailedLink() { return MailedLink(api, server); }
    // This overload takes the client and server as arguments, so that a test can use a server
    // other than the fixture's.
    static std::string MailedLink(Api& api, ServerProcess& server) {
        // Mails already in the outbox are counted before the request, so the wait is for one more
        // and an older mail cannot satisfy it. The last file is taken as the new one. If none
        // arrives, the result is an empty string.
        const std::size_t before = MailFiles(server.outbox()).size();
        EXPECT_EQ(api.Post("/v1/password-resets", {{"email", "browser@example.com"}}).status, 202);
        const auto mails = WaitForMail(server.outbox(), before + 1);
        return mails.size() > before ? LinkOf(ReadFile(mails.back())) : "";
    }
    // Fills the two password fields and sends the form.
    void Fill(const std::string& first, const std::string& second) {
        // The fields are looked up on every call, because element ids from a page that has since
        // been replaced are no longer valid in WebDriver.
        const std::string a = browser.Find("#password");
        const std::string b = browser.Find("#password2");
        // Find gives an empty string when nothing matches. The ASSERT leaves only Fill, and the
        // calling test goes on from there.
        ASSERT_FALSE(a.empty()) << browser.Source();
        browser.Type(a, first);
        browser.Type(b, second);
        browser.Click(browser.Find("#submit"));
    }

    TempDir dir;
    ServerProcess server{dir};
    Api api{server.port()};
    Browser browser{dir};
};

TEST_F(ResetInBrowser, TheMailedLinkSetsTheNewPasswordOnceAndThenNoMore) {
    ASSERT_TRUE(browser.ready());
    const std::string link = MailedLink();
    // rfind from position 0 can match only at the very start, so a result of 0 means that the link
    // begins with this server's own address and port.
    ASSERT_EQ(link.rfind("http://127.0.0.1:" + std::to_string(server.port()) + "/reset?token=", 0),
              0u)
        << link;
    browser.Open(link);
    ASSERT_EQ(browser.Title(), "Choose a new password") << browser.Source();

    // Two different passwords: the form comes back with the problem, still usable.
    Fill("new password 1", "new password 2");
    ASSERT_TRUE(browser.WaitForTitle("Choose a new password"));
    EXPECT_NE(browser.Source().find("The two passwords differ."), std::string::npos);
    Fill("new password", "new password");
    ASSERT_TRUE(browser.WaitForTitle("Password changed")) << browser.Source();

    EXPECT_EQ(api.SignIn("browser@example.com", "new password").status, 200);
    EXPECT_EQ(api.SignIn("browser@example.com", "old password").Code(), 12);

    // The spent link, opened again.
    browser.Open(link);
    EXPECT_EQ(browser.Title(), "Link no longer valid");
    // The refusal page offers no password field, so the spent link cannot be used to send another
    // form.
    EXPECT_EQ(browser.Find("#password"), "");
}

TEST_F(ResetInBrowser, AnExpiredLinkIsRefused) {
    ASSERT_TRUE(browser.ready());
    // The lifetime of a link is set when a server starts, so this test runs a second one with its
    // own directory. That server knows no accounts yet, which is why the address is registered
    // again.
    TempDir shortDir;
    json config = TestConfig();
    config["tokens"] = {{"reset_ttl_seconds", 1}};
    ServerProcess shortLived(shortDir, config);
    Api shortApi(shortLived.port());
    ASSERT_EQ(shortApi.Register("browser@example.com", "old password").status, 201);
    const std::string link = MailedLink(shortApi, shortLived);
    // The link lives for 1 second, and 1.5 seconds leave half a second to spare.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    browser.Open(link);
    EXPECT_EQ(browser.Title(), "Link no longer valid");
    EXPECT_EQ(shortApi.SignIn("browser@example.com", "old password").status, 200);
}

TEST_F(ResetInBrowser, AFormWithoutItsCsrfCookieIsRefused) {
    ASSERT_TRUE(browser.ready());
    browser.Open(MailedLink());
    ASSERT_EQ(browser.Title(), "Choose a new password");
    // The page keeps its hidden CSRF value while the cookie is gone, so the post carries one half
    // of the pair only.
    browser.DeleteCookie("kelp_reset_csrf");
    Fill("new password", "new password");
    ASSERT_TRUE(browser.WaitForTitle("Refused"));
    EXPECT_NE(browser.Source().find("The form has expired"), std::string::npos);
    EXPECT_EQ(api.SignIn("browser@example.com", "old password").status, 200);
}

TEST_F(ResetInBrowser, APostFromAPageOfAnotherOriginIsRefused) {
    ASSERT_TRUE(browser.ready());
    browser.Open(MailedLink());
    ASSERT_EQ(browser.Title(), "Choose a new password");
    // The other page knows even the token and the CSRF value: its origin alone refuses it.
    const std::string token = browser.Attribute(browser.Find("input[name=token]"), "value");
    const std::string csrf = browser.Attribute(browser.Find("input[name=csrf]"), "value");
    ASSERT_FALSE(csrf.empty());
    httplib::Server other;
    const std::string action = "http://127.0.0.1:" + std::to_string(server.port()) + "/reset";
    // The handler refers to action, token and csrf by reference. They outlive it, since the server
    // is stopped and its thread joined before the test ends.
    other.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!doctype html><html><head><title>Other</title></head><body>"
            "<form id=\"f\" method=\"post\" action=\"" +
                action + "\"><input type=\"hidden\" name=\"token\" value=\"" + token +
                "\"><input type=\"hidden\" name=\"csrf\" value=\"" + csrf +
                "\"><input type=\"hidden\" name=\"password\" value=\"taken over\">"
                "<input type=\"hidden\" name=\"password2\" value=\"taken over\">"
                "<button id=\"go\" type=\"submit\">go</button></form></body></html>",
            "text/html");
    });
    // Binding first makes the port known before anything listens. Listening blocks, so it gets its
    // own thread, and the page is opened only once the server is running.
    const int port = other.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { other.listen_after_bind(); });
    while (!other.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Another port makes another origin, but cookies are not kept apart by port, so a missing
    // cookie is not what this test relies on.
    browser.Open("http://127.0.0.1:" + std::to_string(port) + "/");
    browser.Click(browser.Find("#go"));
    // The result is stored and asserted after the join. A failed ASSERT returns from the test at
    // once, and a thread still joinable at that point would end the program.
    const bool refused = browser.WaitForTitle("Refused");
    other.stop();
    serving.join();
    ASSERT_TRUE(refused) << browser.Source();
    EXPECT_NE(browser.Source().find("only be sent from its own page"), std::string::npos);
    // The password sent by the other page is answered as a wrong one, so the post did not take
    // effect.
    EXPECT_EQ(api.SignIn("browser@example.com", "taken over").Code(), 12);
    EXPECT_EQ(api.SignIn("browser@example.com", "old password").status, 200);
}

}  // namespace
}  // namespace kelp::testing
