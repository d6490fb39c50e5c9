// Mail by SMTP: reset links reach a real SMTP sink (aiosmtpd) instead of the outbox; a relay
// that is down costs the mail, never the answer; a plain relay beyond loopback is refused.
#include <gtest/gtest.h>

#include "tests/server/smtp_sink.h"

namespace kelp::testing {
namespace {

TEST(Smtp, AResetLinkReachesTheSinkWithHeadersOfValidatedValuesOnly) {
    TempDir dir;
    // Built before the server, which needs its port, and so destroyed after it: the relay outlives
    // the server that uses it.
    SmtpSink sink(dir);
    ServerProcess server(dir, TestConfig(), {"--smtp", sink.relay()});
    Api api(server.port());
    ASSERT_EQ(api.Register("Mail.Me@Example.com").status, 201);
    // The request is in lower case, yet the mail must go to the address as registered, which the
    // To check below shows.
    ASSERT_EQ(api.Post("/v1/password-resets", {{"email", "mail.me@example.com"}}).status, 202);
    // An unknown address gets the same 202, so the answer doesn't tell whether an account exists.
    ASSERT_EQ(api.Post("/v1/password-resets", {{"email", "nobody@example.com"}}).status, 202);
    const auto messages = sink.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u) << server.log();
    const std::string& m = messages[0];
    EXPECT_NE(m.find("To: Mail.Me@Example.com"), std::string::npos) << m;
    EXPECT_NE(m.find("From: no-reply@kelp.invalid"), std::string::npos) << m;
    EXPECT_NE(m.find("Subject: Reset your Kelp password"), std::string::npos) << m;
    // aiosmtpd's Mailbox handler adds X-RcptTo from the SMTP envelope, so this checks the actual
    // recipient apart from the To header.
    EXPECT_NE(m.find("X-RcptTo: Mail.Me@Example.com"), std::string::npos) << "the envelope";
    const std::size_t link = m.find("/reset?token=");
    ASSERT_NE(link, std::string::npos);
    EXPECT_TRUE(MailFiles(server.outbox()).empty()) << "the outbox is not used";
    // The log says mail went by SMTP and names neither the address nor the link.
    const std::string log = server.log();
    EXPECT_NE(log.find("\"via\":\"smtp 127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Mail.Me@Example.com"), std::string::npos);
    // The 30 characters are the 13 of "/reset?token=" and the first 17 of the token.
    EXPECT_EQ(log.find(m.substr(link, 30)), std::string::npos);
}

TEST(Smtp, ARelayThatIsDownCostsTheMailButNotTheAnswer) {
    TempDir dir;
    // The probe socket is closed again, so normally nothing listens on this port and connections
    // to it are refused.
    const int closed = FreeLoopbackPort();
    ServerProcess server(dir, TestConfig(), {"--smtp", "127.0.0.1:" + std::to_string(closed)});
    Api api(server.port());
    ASSERT_EQ(api.Register("down@example.com").status, 201);
    EXPECT_EQ(api.Post("/v1/password-resets", {{"email", "down@example.com"}}).status, 202);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The 202 doesn't wait for delivery to succeed, so the log is read again until the failure
    // shows up or 10 s pass.
    while (server.log().find("mail_failed") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(server.log().find("mail_failed"), std::string::npos);
    EXPECT_EQ(api.Get("/v1/health").status, 200);
}

TEST(Smtp, PlainSmtpBeyondThisMachineIsRefused) {
    TempDir dir;
    const std::string db = dir / "kelp.db";
    const auto [code, output] = RunServerToEnd(
        dir, {"--db", db, "--smtp", "mail.example.com:25", "--smtp-security", "none"});
    EXPECT_EQ(code, 2);
    EXPECT_NE(output.find("needs starttls or tls"), std::string::npos) << output;
    // A loopback relay is accepted in the tests above, so here it is port 0 that must be refused.
    EXPECT_EQ(RunServerToEnd(dir, {"--db", db, "--smtp", "127.0.0.1:0"}).first, 2);
}

}  // namespace
}  // namespace kelp::testing
