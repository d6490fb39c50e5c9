// Concurrency and crashes: one e-mail registered from fifty connections at once, and writes
// under load across a SIGTERM and a SIGKILL of the server.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <latch>
#include <mutex>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Puts real server processes under load from many threads and checks what is stored afterwards.
// The first test releases fifty sign-ups at once and expects one winner. The SIGTERM and SIGKILL
// tests share two steps: RunLoadAndStop signals the server while clients are still writing and
// returns what they saw acknowledged, and CheckAcknowledged compares that with the data after a
// restart on the same directory. Start has to come between the two. The last test locks the
// database from a second connection while the server runs.
TEST(Concurrency, FiftySignUpsOfOneAddressInMixedCaseMakeOneAccount) {
    TempDir dir;
    ServerProcess server(dir);
    constexpr int kClients = 50;
    const std::string base = "same.person@example.com";
    // Holds each thread until all fifty have reached it, so that the sign-ups overlap instead of
    // arriving one by one as the threads start.
    std::latch ready(kClients);
    // Sized before the threads start: each thread writes only its own slot and nothing
    // reallocates, so no lock is needed.
    std::vector<Reply> replies(kClients);
    std::vector<std::string> emails(kClients);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        // A different mix of letter cases for every client.
        std::string email = base;
        for (std::size_t c = 0, bit = 0; c < email.size(); ++c) {
            if (!std::isalpha(static_cast<unsigned char>(email[c]))) continue;
            if ((i >> (bit++ % 6)) & 1)
                email[c] = char(std::toupper(static_cast<unsigned char>(email[c])));
        }
        emails[i] = email;
        // i is copied because the loop goes on changing it; the rest is taken by reference and
        // outlives the joins below.
        threads.emplace_back([&, i] {
            Api api(server.port());
            ready.arrive_and_wait();
            replies[i] = api.Register(emails[i], "correct horse");
        });
    }
    for (std::thread& t : threads) t.join();
    int created = 0;
    int duplicate = 0;
    std::string winner;
    std::string winnerUid;
    for (int i = 0; i < kClients; ++i) {
        if (replies[i].status == 201) {
            ++created;
            winner = emails[i];
            winnerUid = replies[i].body["uid"];
        } else if (replies[i].status == 409 && replies[i].Code() == 8) {
            ++duplicate;
        } else {
            ADD_FAILURE() << "client " << i << ": " << replies[i].status << " " << replies[i].raw;
        }
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(duplicate, kClients - 1);
    Api api(server.port());
    // No client registered this spelling, as all capitals would take i = 63. The sign-in must find
    // the account all the same and give back the address as the winner spelled it.
    const Reply in = api.SignIn("SAME.PERSON@EXAMPLE.COM");
    ASSERT_EQ(in.status, 200);
    EXPECT_EQ(in.body["uid"], winnerUid);
    EXPECT_EQ(in.body["email"], winner);
}

struct Writer {
    std::string uid;
    std::string token;
    // The last value answered with 200. Only the writer's own thread sets it, and it is read after
    // that thread is joined.
    int acked = 0;
};

// Several clients each write their own record item, one save after another, until the server
// goes away; returns what each saw acknowledged. Sign-ups run beside them.
struct Load {
    std::vector<Writer> writers;
    std::vector<std::string> signedUp;
};

// Leaves the server stopped and its exit code in exitCode; starting it again is up to the caller.
Load RunLoadAndStop(ServerProcess& server, int sig, int& exitCode) {
    Load load;
    Api setup(server.port());
    for (int i = 0; i < 6; ++i) {
        const Reply r = setup.Register("writer" + std::to_string(i) + "@example.com");
        // EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
        // function that returns one.
        EXPECT_EQ(r.status, 201);
        load.writers.push_back({r.body["uid"], r.body["accessToken"], 0});
    }
    std::atomic<int> total{0};
    std::mutex signedUpMutex;
    // Ends both the writers and the wait below, so a slow or stuck server cannot keep the test
    // running for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::thread> threads;
    // The threads keep references into this vector, so it must be complete by now: a later
    // push_back could move the elements.
    for (Writer& w : load.writers) {
        threads.emplace_back([&] {
            Api api(server.port());
            for (int i = 1; std::chrono::steady_clock::now() < deadline; ++i) {
                // The values run 1, 2, 3 and so on, which makes the stored number equal to the
                // count of saves. CheckAcknowledged relies on that.
                const Reply r =
                    api.Put("/v1/users/" + w.uid + "/record/coins", {{"value", i}}, w.token);
                if (r.status != 200) break;
                w.acked = i;
                ++total;
            }
        });
    }
    threads.emplace_back([&] {
        Api api(server.port());
        for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
            const std::string email = "late" + std::to_string(i) + "@example.com";
            if (api.Register(email).status != 201) break;
            std::lock_guard lock(signedUpMutex);
            load.signedUp.push_back(email);
        }
    });
    // Waits for 150 acknowledged saves over all six writers, so that the signal lands in the
    // middle of steady work.
    while (total < 150 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The signal goes out while the threads are still sending; they leave their loops at the first
    // failed answer. Joining before the return is what makes acked and signedUp complete.
    exitCode = server.Stop(sig);
    for (std::thread& t : threads) t.join();
    return load;
}

void CheckAcknowledged(ServerProcess& server, const Load& load, bool exact) {
    Api api(server.port());
    for (const Writer& w : load.writers) {
        // A writer without one acknowledged save would prove nothing about durability.
        EXPECT_GT(w.acked, 0);
        // The session outlived the restart too.
        const Reply r = api.Get("/v1/users/" + w.uid + "/record", w.token);
        ASSERT_EQ(r.status, 200) << r.raw;
        const int coins = r.body["record"]["coins"];
        // Say 37 was the last value acknowledged. After SIGTERM the record must hold 37, because
        // requests in flight are finished and answered; after SIGKILL it may hold 37 or 38.
        if (exact) {
            EXPECT_EQ(coins, w.acked);
        } else {
            // The write in flight at the kill may have landed without its answer.
            EXPECT_TRUE(coins == w.acked || coins == w.acked + 1) << coins << " vs " << w.acked;
        }
        // Each save raises the revision by one, so a save lost or applied twice would set it apart
        // from the coins.
        EXPECT_EQ(r.body["revision"], coins);
    }
    for (const std::string& email : load.signedUp)
        EXPECT_EQ(api.SignIn(email).status, 200) << email;
}

TEST(Durability, SigtermFinishesTheRequestsInFlightAndKeepsEveryAcknowledgedWrite) {
    TempDir dir;
    ServerProcess server(dir);
    int exitCode = -1;
    const Load load = RunLoadAndStop(server, SIGTERM, exitCode);
    EXPECT_EQ(exitCode, 0);
    // Exit code 0 and this log line together show an orderly shutdown rather than one that merely
    // ended.
    EXPECT_NE(server.log().find("\"event\":\"stopped\""), std::string::npos);
    ASSERT_TRUE(server.Start());
    CheckAcknowledged(server, load, true);
}

TEST(Durability, SigkillMidLoadLosesNoAcknowledgedWrite) {
    TempDir dir;
    ServerProcess server(dir);
    int exitCode = -1;
    const Load load = RunLoadAndStop(server, SIGKILL, exitCode);
    // 128 plus the signal number, here 137, is the shell's way of reporting death by signal. It
    // shows that the server did not exit by itself first.
    EXPECT_EQ(exitCode, 128 + SIGKILL);
    ASSERT_TRUE(server.Start());
    CheckAcknowledged(server, load, false);
}

TEST(Durability, ABusyDatabaseIsAnswered503AndTheServerRecoversByItself) {
    TempDir dir;
    json config = TestConfig();
    // A short wait for the lock, so that the refused save below is answered quickly.
    config["storage"] = {{"busy_timeout_ms", 200}};
    ServerProcess server(dir, config);
    Api api(server.port());
    const Reply reg = api.Register("busy@example.com");
    ASSERT_EQ(reg.status, 201);
    const std::string path = "/v1/users/" + reg.body["uid"].get<std::string>() + "/record";
    const std::string token = reg.body["accessToken"];
    ASSERT_EQ(api.Put(path, {{"coins", 1}}, token).status, 200);

    // Another process holds the write lock of the file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "kelp.db").c_str(), &other), SQLITE_OK);
    // In SQLite's WAL mode this keeps out other writers but not readers. In a rollback journal
    // mode it would keep out both, and the read below would fail.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Reply refused = api.Put(path, {{"coins", 2}}, token);
    EXPECT_EQ(refused.status, 503) << refused.raw;
    EXPECT_EQ(refused.Code(), 150);
    EXPECT_EQ(refused.Kind(), "other");
    EXPECT_EQ(refused.Header("Retry-After"), "1");
    EXPECT_EQ(api.Get(path, token).body["record"]["coins"], 1) << "readers go on";
    // Gives up the lock. The server is not restarted, so the save that follows shows it recovering
    // within the same process.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_EQ(api.Put(path, {{"coins", 3}}, token).status, 200);
    EXPECT_EQ(api.Get(path, token).body["record"]["coins"], 3);
    EXPECT_EQ(api.Get("/v1/health").status, 200);
}

}  // namespace
}  // namespace kelp::testing
