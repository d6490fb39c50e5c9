// kelp-server's address: https beyond this machine; an address that cannot be used makes the
// service unusable at the dependency check, and a server that does not answer is a failed
// operation with no code the forms know.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/backend/http_backend.h"

namespace kelp {
namespace {

TEST(HttpBackend, OnlyHttpsLeavesThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"https://kelp.example.com", true},
        {"https://kelp.example.com:8443/", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:1", true},
        {"http://[::1]:8080", true},
        {"http://kelp.example.com", false},
        {"http://127.0.0.1.example.com", false},
        {"ftp://kelp.example.com", false},
        {"https://kelp.example.com/v1", false},
        {"https://user@kelp.example.com", false},
        {"https://", false},
        {"kelp.example.com", false},
    };
    for (const auto& [url, ok] : cases) {
        EXPECT_EQ(CheckServerUrl(url).empty(), ok) << url << ": " << CheckServerUrl(url);
        EXPECT_EQ(HttpBackend(url).Check() == DependencyStatus::Available, ok) << url;
    }
}

TEST(HttpBackend, NoAnswerIsAFailedOperation) {
    // A port that was free a moment ago: nothing listens there.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    ::close(s);
    HttpBackend backend("http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(backend.Check(), DependencyStatus::Available) << "judged without the network";
    auto r = backend.SignIn("a@example.com", "password1");
    ASSERT_TRUE(std::holds_alternative<BackendFailure>(r));
    EXPECT_EQ(std::get<BackendFailure>(r).code, kNetworkError);
    EXPECT_EQ(std::get<BackendFailure>(r).text.find("password1"), std::string::npos);

    HttpBackend plain("http://kelp.example.com");
    auto refused = plain.SignIn("a@example.com", "password1");
    ASSERT_TRUE(std::holds_alternative<BackendFailure>(refused));
}

}  // namespace
}  // namespace kelp
