// Two game processes and one kelp-server: progress saved by one is there in the other after
// it signs in.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

json RunClient(const std::string& args) {
    const std::string cmd = std::string(KELP_ACCOUNT_CLIENT) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return nullptr;
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd << "\n" << out;
    json j = json::parse(out, nullptr, false);
    return j.is_discarded() ? json(nullptr) : j;
}

TEST(TwoGameProcesses, ProgressSavedOnOneIsLoadedByTheOtherAtSignIn) {
    TempDir dir;
    ServerProcess server(dir);
    ASSERT_GT(server.port(), 0);
    const std::string url = "--server http://127.0.0.1:" + std::to_string(server.port());
    const std::string who = " --email traveller@example.com --password password1";

    json first = RunClient(url + who + " --register Traveller --coins 321");
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["warning"], "");
    EXPECT_EQ(first["coins"], 321);
    EXPECT_EQ(first["pending"], false);

    json second = RunClient(url + who);
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["warning"], "");
    EXPECT_EQ(second["coins"], 321) << "the other process's save";
    EXPECT_EQ(second["worldUnlocked1"], 2);

    // With the server gone, a process's sign-in fails and says so.
    server.Stop();
    json offline = RunClient(url + who);
    ASSERT_TRUE(offline.is_object());
    EXPECT_EQ(offline["warning"], "Login Failed!");
}

}  // namespace
}  // namespace kelp::testing
