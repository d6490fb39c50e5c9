// What the server keeps of secrets: tokens only as their SHA-256, passwords only as Argon2id
// hashes, rehashed at a sign-in when the configured cost has grown.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Gives the first column of each row as text, in the order SQLite returns the rows; a number comes
// back in decimal, so a length of 32 is "32". A failed open or prepare is recorded as a test
// failure and yields an empty vector, on which a caller's at(0) throws.
std::vector<std::string> Column(const std::string& path, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        // SQLite usually hands back a handle even when the open fails, and that handle must be
        // closed too.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // EXPECT_EQ doesn't leave the function, so after a failed prepare stmt is still null and must
    // not be stepped.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // SQLite's text pointer lasts only until the next step or finalize, so the text is copied
        // here; NULL becomes an empty string.
        out.emplace_back(text ? text : "");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

TEST(Secrets, StorageHoldsNoTokenOrPasswordInTheClear) {
    TempDir dir;
    ServerProcess server(dir);
    Api api(server.port());
    // The mixed case matters further down: email must keep it as typed, while email_lower holds
    // the folded form.
    const Reply reg = api.Register("Keeper@Example.com", "the clear password");
    ASSERT_EQ(reg.status, 201);
    // Refreshing yields a second pair of tokens, so both the replaced pair and the current one are
    // searched for.
    const Reply fresh =
        api.Post("/v1/sessions/refresh", {{"refreshToken", reg.body["refreshToken"]}});
    ASSERT_EQ(fresh.status, 200);
    ASSERT_EQ(api.Post("/v1/password-resets", {{"email", "keeper@example.com"}}).status, 202);
    const auto mails = WaitForMail(server.outbox(), 1);
    ASSERT_EQ(mails.size(), 1u);
    const std::string mail = ReadFile(mails[0]);
    // "/reset?token=" is 13 characters long, so the token starts 13 past the match; the next 43
    // characters are taken as the token.
    const std::string resetToken = mail.substr(mail.find("/reset?token=") + 13, 43);
    // Read the file while the server runs (the write-ahead log too), then after it stopped.
    for (int pass = 0; pass < 2; ++pass) {
        // ReadFile gives an empty string for a missing file, so the second pass still works if
        // SQLite removed its log on closing. The check below stops the searches from passing on no
        // bytes at all.
        const std::string bytes = ReadFile(dir / "kelp.db") + ReadFile(dir / "kelp.db-wal");
        ASSERT_FALSE(bytes.empty());
        for (const std::string& secret : {reg.body["accessToken"].get<std::string>(),
                                          reg.body["refreshToken"].get<std::string>(),
                                          fresh.body["accessToken"].get<std::string>(),
                                          fresh.body["refreshToken"].get<std::string>(), resetToken,
                                          std::string("the clear password")}) {
            EXPECT_EQ(bytes.find(secret), std::string::npos) << "stored in the clear: " << secret;
        }
        if (pass == 0) {
            ASSERT_EQ(server.Stop(SIGTERM), 0);
        }
    }
    const std::string db = dir / "kelp.db";
    EXPECT_EQ(Column(db, "SELECT email FROM password_logins"),
              std::vector<std::string>{"Keeper@Example.com"});
    EXPECT_EQ(Column(db, "SELECT email_lower FROM password_logins"),
              std::vector<std::string>{"keeper@example.com"});
    const auto hashes = Column(db, "SELECT password_hash FROM password_logins");
    ASSERT_EQ(hashes.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test. In
    // Argon2's encoding m counts KiB, so 65536 is 64 MiB, with two passes and one lane.
    EXPECT_EQ(hashes[0].rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << hashes[0];
    for (const char* table : {"access_tokens", "refresh_tokens", "reset_tokens"}) {
        for (const std::string& length :
             Column(db, std::string("SELECT length(hash) FROM ") + table)) {
            // SHA-256 gives 32 raw bytes; the same hash kept as hex text would have length 64.
            EXPECT_EQ(length, "32") << table;
        }
    }
}

TEST(Secrets, ASignInRehashesAPasswordMadeWithAnOlderCost) {
    TempDir dir;
    json config = TestConfig();
    ServerProcess server(dir, config);
    ASSERT_EQ(Api(server.port()).Register("cost@example.com", "correct horse").status, 201);
    ASSERT_EQ(server.Stop(SIGTERM), 0);
    const std::string db = dir / "kelp.db";
    const std::string before = Column(db, "SELECT password_hash FROM password_logins").at(0);
    EXPECT_NE(before.find(",t=2,"), std::string::npos) << before;

    // The first server took its own copy of config, so this change reaches only the second one,
    // which writes it to config.json when it starts on the same database.
    config["password_hash"]["ops_limit"] = 3;
    ServerProcess stronger(dir, config);
    Api api(stronger.port());
    // Code() reads error.code from the JSON body and gives 0 when there is no error, so 12 shows
    // that the sign-in was refused.
    EXPECT_EQ(api.SignIn("cost@example.com", "wrong horse").Code(), 12);
    ASSERT_EQ(api.SignIn("cost@example.com", "correct horse").status, 200);
    ASSERT_EQ(stronger.Stop(SIGTERM), 0);
    const std::string after = Column(db, "SELECT password_hash FROM password_logins").at(0);
    EXPECT_NE(after.find(",t=3,"), std::string::npos) << after;
    EXPECT_NE(stronger.log().find("\"rehashed\":true"), std::string::npos);

    // Restarts the same object with the raised cost, to show that the password still verifies
    // against the hash that replaced the old one.
    ASSERT_TRUE(stronger.Start());
    EXPECT_EQ(Api(stronger.port()).SignIn("cost@example.com", "correct horse").status, 200);
    EXPECT_NE(Column(db, "SELECT password_hash FROM password_logins").at(0), before);
}

TEST(Secrets, AHashCostBelowTheInteractiveLimitsIsRefused) {
    TempDir dir;
    WriteFile(dir / "weak.json",
              R"({"db": "x.db", "password_hash": {"mem_limit_bytes": 1048576}})");
    // The file asks for 1 MiB, while the lower bound in the expected message, 67108864 bytes, is
    // 64 MiB.
    const auto [code, output] = RunServerToEnd(dir, {"--config", dir / "weak.json"});
    EXPECT_EQ(code, 2);
    EXPECT_NE(output.find("\"password_hash.mem_limit_bytes\" must be from 67108864"),
              std::string::npos)
        << output;
}

}  // namespace
}  // namespace kelp::testing
