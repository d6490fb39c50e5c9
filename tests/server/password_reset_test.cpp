// Password resets: the request that never tells whether an account exists, the mailed link in
// the outbox, the web page and its protections, and what a completed reset changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Takes a password reset from the request to the new password, with a fresh server for every test.
// The request goes through the JSON API, the mail is read from the outbox directory, its token
// opens the web page, and the form is posted back with the page's cookie and CSRF field. Page, Get
// and Post play the browser but remember nothing, so a test passes the cookie and origin itself
// and can leave out or change any part. The configuration keeps the cooldown in force while
// raising the other limits out of the way, and lets a test choose how long a link lives.
json ResetConfig(int cooldown, int ttl) {
    json c = TestConfig();
    // Limits on, so that the cooldown holds; the per-client buckets out of the way.
    c["rate_limits"] = {{"enabled", true},
                        {"sign_in", {{"burst", 1000}}},
                        {"sign_up", {{"burst", 1000}}},
                        {"reset", {{"burst", 1000}}},
                        {"reset_cooldown_seconds", cooldown}};
    c["tokens"] = {{"reset_ttl_seconds", ttl}};
    return c;
}

std::string TokenOf(const std::string& mail) {
    const std::size_t at = mail.find("/reset?token=");
    if (at == std::string::npos) return "";
    // 13 is the length of /reset?token= and has to change with it. The token then runs up to a
    // space, a line end or the end of the mail.
    const std::size_t start = at + 13;
    std::size_t end = start;
    while (end < mail.size() && mail[end] != '\r' && mail[end] != '\n' && mail[end] != ' ') ++end;
    return mail.substr(start, end - start);
}

std::string Encode(const std::string& s) {
    std::string out;
    // Read as unsigned char because isalnum is undefined for negative values. Letters, digits and
    // - _ . ~ stay as they are; all else becomes % and two hex digits, so a space turns into %20.
    // The buffer holds those three characters and the NUL.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

struct Page {
    // Stays -1 when no answer came, so a comparison with any real status fails.
    int status = -1;
    std::string body;
    httplib::Headers headers;
    std::string Header(const std::string& name) const {
        // httplib compares header names without regard to case, so a test may spell them as it
        // likes.
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
    // The value of a hidden field of the form.
    std::string Field(const std::string& name) const {
        // Depends on value following name directly in the page's HTML. The text is returned as it
        // stands, without undoing HTML escapes, which is enough for the tokens read here.
        const std::string marker = "name=\"" + name + "\" value=\"";
        const std::size_t at = body.find(marker);
        if (at == std::string::npos) return "";
        const std::size_t start = at + marker.size();
        return body.substr(start, body.find('"', start) - start);
    }
};

class Reset : public ::testing::Test {
  protected:
    // The defaults let the tests of this class run without arguments; a derived fixture passes its
    // own times, as ResetNoCooldown does.
    explicit Reset(int cooldown = 60, int ttl = 1800) : server(dir, ResetConfig(cooldown, ttl)) {}

    void SetUp() override {
        // Registered in mixed case, while the tests ask for resets in other spellings. That shows
        // both that the account is found and which spelling the mail uses.
        const Reply r = api.Register("Reset.Me@Example.com", "old password");
        ASSERT_EQ(r.status, 201);
        // Kept so that a test can check that a completed reset ends the sessions opened before it.
        oldSession = r.body;
    }

    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(server.port()); }

    Page Get(const std::string& target) {
        // A new client for every request, so no connection or cookie carries over from one to the
        // next.
        httplib::Client c("127.0.0.1", server.port());
        auto r = c.Get(target.c_str());
        Page p;
        if (r) p = {r->status, r->body, r->headers};
        return p;
    }

    Page Post(const std::map<std::string, std::string>& fields, const std::string& cookie,
              const std::string& origin, const std::string& fetchSite = "") {
        std::string body;
        // Names and values are both encoded, so an & or = inside a password cannot split the form.
        for (const auto& [k, v] : fields)
            body += (body.empty() ? "" : "&") + Encode(k) + "=" + Encode(v);
        httplib::Headers h;
        // An empty argument leaves the header out altogether, which is how the tests express a
        // request without a cookie or an origin.
        if (!cookie.empty()) h.emplace("Cookie", cookie);
        if (!origin.empty()) h.emplace("Origin", origin);
        if (!fetchSite.empty()) h.emplace("Sec-Fetch-Site", fetchSite);
        httplib::Client c("127.0.0.1", server.port());
        auto r = c.Post("/reset", h, body, "application/x-www-form-urlencoded");
        Page p;
        if (r) p = {r->status, r->body, r->headers};
        return p;
    }

    // Asks for a reset of the account and returns the token from the mail.
    std::string MailedToken(std::size_t mailsBefore = 0) {
        const Reply r = api.Post("/v1/password-resets", {{"email", "reset.me@example.com"}});
        EXPECT_EQ(r.status, 202) << r.raw;
        // mailsBefore is the number of mails already in the outbox. The wait is for one more, and
        // the last in the list is taken as the new one. If none comes in time, the result is empty
        // and the caller's ASSERT on the token fails.
        const auto mails = WaitForMail(server.outbox(), mailsBefore + 1);
        if (mails.size() <= mailsBefore) return "";
        return TokenOf(ReadFile(mails.back()));
    }

    // Has to come before server, whose constructor takes it; members are built in the order they
    // are declared, whatever the initializer list says.
    TempDir dir;
    ServerProcess server;
    Api api{server.port()};
    json oldSession;
};

TEST_F(Reset, ARequestIsAnsweredAlikeForEveryWellFormedAddressAndOnlyAnAccountGetsMail) {
    const Reply unknown = api.Post("/v1/password-resets", {{"email", "nobody@example.com"}});
    const Reply known = api.Post("/v1/password-resets", {{"email", "RESET.me@example.com"}});
    EXPECT_EQ(unknown.status, 202);
    EXPECT_EQ(known.status, 202);
    // The raw answers are compared, so even a difference in wording between a known and an unknown
    // address would fail.
    EXPECT_EQ(unknown.raw, known.raw);

    const auto mails = WaitForMail(server.outbox(), 1);
    ASSERT_EQ(mails.size(), 1u);
    // The first mail may arrive before a wrongly sent second one, so the outbox gets a little more
    // time before it is counted again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(MailFiles(server.outbox()).size(), 1u) << "mail for an address without an account";
    struct stat st {};
    ASSERT_EQ(::stat(mails[0].c_str(), &st), 0);
    // Read and write for the owner only, since the mail holds a link that can change the password.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing half-written is left beside it.
    std::size_t entries = 0;
    // Counts every regular file, whatever its name, so a temporary file left behind would be seen
    // as well.
    for (const auto& e : fs::directory_iterator(server.outbox())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);

    const std::string mail = ReadFile(mails[0]);
    EXPECT_NE(mail.find("To: Reset.Me@Example.com\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("From: no-reply@kelp.invalid\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Subject: Reset your Kelp password\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(mail.find(Origin() + "/reset?token="), std::string::npos) << mail;
    EXPECT_EQ(TokenOf(mail).size(), 43u);

    // Within the cooldown every address is refused alike, with or without an account.
    for (const char* email : {"reset.me@example.com", "NOBODY@example.com"}) {
        // Both addresses are spelled differently from the first requests and are still held back,
        // so the cooldown ignores case. The one without an account is held back too, so the
        // cooldown gives nothing away.
        const Reply again = api.Post("/v1/password-resets", {{"email", email}});
        EXPECT_EQ(again.status, 429) << email;
        EXPECT_EQ(again.Kind(), "rate_limit");
        // atoi gives 0 for a missing header, so the lower bound also checks that the header is
        // there.
        const int wait = std::atoi(again.Header("Retry-After").c_str());
        EXPECT_GE(wait, 1);
        EXPECT_LE(wait, 60);
    }
    // The cooldown belongs to the address: a different one is accepted at once.
    EXPECT_EQ(api.Post("/v1/password-resets", {{"email", "other@example.com"}}).status, 202);
    EXPECT_EQ(api.Post("/v1/password-resets", json::object()).Code(), 37);
    EXPECT_EQ(api.Post("/v1/password-resets", {{"email", "not an address"}}).Code(), 11);
    EXPECT_EQ(api.Post("/v1/password-resets", {{"email", "a@b.co"}, {"x", 1}}).Code(), 102);
}

TEST_F(Reset, ThePageIsLockedDownAndItsFormSetsTheNewPassword) {
    const std::string token = MailedToken();
    ASSERT_FALSE(token.empty());
    const Page form = Get("/reset?token=" + token);
    ASSERT_EQ(form.status, 200) << form.body;
    // Nothing may be loaded or run by the page, its form may post only to its own server, and no
    // other page may frame it.
    EXPECT_EQ(form.Header("Content-Security-Policy"),
              "default-src 'none'; form-action 'self'; frame-ancestors 'none'");
    // The token is part of the page's URL. Without this header, it could travel to another site as
    // the referrer.
    EXPECT_EQ(form.Header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(form.Header("Cache-Control"), "no-store");
    EXPECT_EQ(form.Header("Content-Type"), "text/html; charset=utf-8");
    const std::string cookie = form.Header("Set-Cookie");
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_EQ(form.Field("token"), token);
    // The same value goes out in the cookie and in the form, and a post must bring both back
    // alike. Another site can make a browser post a form, but it cannot read this value to fill in
    // the field.
    const std::string csrf = form.Field("csrf");
    ASSERT_EQ(csrf.size(), 43u);
    EXPECT_EQ(cookie.rfind("kelp_reset_csrf=" + csrf + ";", 0), 0u) << cookie;
    EXPECT_NE(form.body.find("type=\"password\" id=\"password\""), std::string::npos);
    EXPECT_NE(form.body.find("type=\"password\" id=\"password2\""), std::string::npos);
    // A browser returns only the name and value of a cookie, without attributes such as HttpOnly.
    const std::string jar = "kelp_reset_csrf=" + csrf;
    const std::map<std::string, std::string> good = {{"token", token},
                                                     {"csrf", csrf},
                                                     {"password", "new password"},
                                                     {"password2", "new password"}};

    // Refused posts change nothing.
    struct Refusal {
        const char* what;
        std::map<std::string, std::string> fields;
        std::string cookie;
        std::string origin;
        std::string fetchSite;
        int status;
    };
    auto without = [&](const std::string& name) {
        // Each helper changes a copy, so good stays valid for the post that must succeed later.
        auto f = good;
        f.erase(name);
        return f;
    };
    auto with = [&](const std::string& name, const std::string& value) {
        auto f = good;
        f[name] = value;
        return f;
    };
    auto both = [&](const std::string& password) {
        auto f = good;
        f["password"] = f["password2"] = password;
        return f;
    };
    // 403 answers a wrong origin or CSRF value, 400 a password the form does not accept. Each row
    // departs from the good post in one respect, so its status can be traced to that. The changed
    // CSRF value keeps its 43 characters, so it is refused for its content and not its length.
    const std::vector<Refusal> refusals = {
        {"no CSRF cookie", good, "", Origin(), "", 403},
        {"no CSRF field", without("csrf"), jar, Origin(), "", 403},
        {"CSRF field and cookie differ", with("csrf", csrf.substr(1) + "A"), jar, Origin(), "",
         403},
        {"a foreign origin", good, jar, "http://evil.example", "", 403},
        {"no origin", good, jar, "", "", 403},
        {"a null origin from another site", good, jar, "null", "cross-site", 403},
        {"passwords differ", with("password2", "new passwort"), jar, Origin(), "", 400},
        {"too short", both("short"), jar, Origin(), "", 400},
        {"too long", both(std::string(257, 'p')), jar, Origin(), "", 400},
    };
    for (const Refusal& r : refusals) {
        const Page p = Post(r.fields, r.cookie, r.origin, r.fetchSite);
        EXPECT_EQ(p.status, r.status) << r.what << ": " << p.body;
        EXPECT_EQ(p.Header("Content-Security-Policy"),
                  "default-src 'none'; form-action 'self'; frame-ancestors 'none'")
            << r.what;
        // Tried after every row, so a post that was refused but still changed the password is
        // caught at the row that did it.
        EXPECT_EQ(api.SignIn("reset.me@example.com", "old password").status, 200) << r.what;
    }
    EXPECT_NE(Post(with("password2", "x"), jar, Origin()).body.find("The two passwords differ."),
              std::string::npos);

    // A browser's own post under no-referrer carries a null origin and says it is same-origin.
    const Page done = Post(good, jar, "null", "same-origin");
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_NE(done.body.find("Your password has been changed."), std::string::npos);
    EXPECT_EQ(done.Header("Cache-Control"), "no-store");

    EXPECT_EQ(api.SignIn("reset.me@example.com", "new password").status, 200);
    const Reply old = api.SignIn("reset.me@example.com", "old password");
    EXPECT_EQ(old.status, 401);
    // Code 12 is the answer to a wrong password, so the account is still there and only its
    // password has changed.
    EXPECT_EQ(old.Code(), 12);
    // Every session from before is over.
    EXPECT_EQ(api.Get("/v1/accounts/me", oldSession["accessToken"]).Code(), 120);
    EXPECT_EQ(
        api.Post("/v1/sessions/refresh", {{"refreshToken", oldSession["refreshToken"]}}).Code(),
        121);

    // The link works once.
    EXPECT_EQ(Get("/reset?token=" + token).status, 400);
    // A dead link gets no CSRF cookie either, as there is no form to go with it.
    EXPECT_TRUE(Get("/reset?token=" + token).Header("Set-Cookie").empty());
    auto third = good;
    // A different password from the one just set, so the sign-in below can tell whether this
    // second post took effect.
    third["password"] = third["password2"] = "third password";
    const Page again = Post(third, jar, Origin());
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(api.SignIn("reset.me@example.com", "new password").status, 200);
    EXPECT_EQ(Get("/reset?token=nonsense").status, 400);
    EXPECT_EQ(Get("/reset").status, 400);
}

class ResetNoCooldown : public Reset {
  protected:
    // No cooldown, so that two links can be asked for one after the other, and links that live two
    // seconds, so that a test can wait for one to expire.
    ResetNoCooldown() : Reset(0, 2) {}
};

TEST_F(ResetNoCooldown, ANewerLinkRetiresTheOlderOneAndALinkExpires) {
    const std::string first = MailedToken(0);
    // One mail is already there, so this waits for the second and reads the token from that one.
    const std::string second = MailedToken(1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(Get("/reset?token=" + first).status, 400);
    // This has to happen within the two seconds the link lives. The form also supplies the CSRF
    // value for the late post below.
    const Page form = Get("/reset?token=" + second);
    ASSERT_EQ(form.status, 200);

    // The two-second lifetime of this server's links runs out.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(Get("/reset?token=" + second).status, 400);
    // Cookie, field, origin and passwords are all in order, so the 400 is due to the expired link.
    // The page was opened in time, which shows that the lifetime is checked again at the post.
    const Page late = Post({{"token", second},
                            {"csrf", form.Field("csrf")},
                            {"password", "new password"},
                            {"password2", "new password"}},
                           "kelp_reset_csrf=" + form.Field("csrf"), Origin());
    EXPECT_EQ(late.status, 400);
    // The late post left the old password in force.
    EXPECT_EQ(api.SignIn("reset.me@example.com", "old password").status, 200);
}

}  // namespace
}  // namespace kelp::testing
