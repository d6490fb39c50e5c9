// Starting kelp-server: settings and their refusals, the port file, databases it must refuse
// and leave alone, and the log it writes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

TEST(Startup, ListensOnTheEphemeralPortItWritesAndLogsJsonLines) {
    TempDir dir;
    ServerProcess server(dir);
    ASSERT_GT(server.port(), 0);
    Api api(server.port());
    const Reply health = api.Get("/v1/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["status"], "ok");
    // The server is stopped before its log is read, so that the stopping and stopped events are in
    // it.
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    std::istringstream lines(server.log());
    std::string line;
    int count = 0;
    bool listening = false;
    while (std::getline(lines, line)) {
        // With exceptions switched off, a line that is not JSON parses to a discarded value. That
        // is not an object, so the assertion fails and prints the line.
        const json j = json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        EXPECT_TRUE(j.contains("time") && j.contains("level") && j.contains("event")) << line;
        // The port is looked up only after the event has matched, since operator[] on a const json
        // must not be given a key that is missing.
        listening = listening || (j["event"] == "listening" && j["port"] == server.port());
        ++count;
    }
    EXPECT_TRUE(listening);
    EXPECT_GE(count, 4);  // listening, the request, stopping, stopped
}

TEST(Startup, BadSettingsAreRefusedByName) {
    TempDir dir;
    const std::string db = dir / "kelp.db";
    // The misspelt key sits one level down, and the message has to name it by its dotted path,
    // http.workerz.
    WriteFile(dir / "unknown.json", R"({"db": "x.db", "http": {"workerz": 4}})");
    WriteFile(dir / "secret.json", R"({"log_key": "hunter2"})");
    WriteFile(dir / "notjson.json", R"({"db": )");
    WriteFile(dir / "secrets.txt", "log_key=fine\nunknown_secret=x\n");
    WriteFile(dir / "google.json", R"({"db": "x.db", "google": {"client_ids": "one"}})");
    WriteFile(dir / "smtp.json",
              R"({"db": "x.db", "smtp": {"relay": "localhost:25", "password": "p"}})");
    // One refused start: the command line, and a piece of text the output must contain.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{}, "no database"},
        {{"--db", db, "--bogus"}, "unknown option \"--bogus\""},
        {{"--db", db, "--listen", "127.0.0.1"}, "not HOST:PORT"},
        {{"--db", db, "--listen", "127.0.0.1:70000"}, "listen port"},
        {{"--db", db, "--workers", "0"}, "--workers"},
        {{"--db", db, "--workers", "4", "--max-connections", "8"}, "exceeds workers"},
        {{"--db", db, "--rate-limits", "maybe"}, "on or off"},
        {{"--db", db, "--public-url", "ftp://x"}, "http:// or https://"},
        {{"--db", db, "--public-url", "http://x/reset?x"}, "scheme, a host and a port"},
        {{"--db", db, "--listen", "0.0.0.0:0"}, "--public-url"},
        {{"--config", dir / "unknown.json"}, "\"http.workerz\""},
        {{"--config", dir / "secret.json"}, "is a secret"},
        {{"--config", dir / "notjson.json"}, "notjson.json"},
        {{"--config", dir / "missing.json"}, "missing.json"},
        {{"--db", db, "--secrets", dir / "secrets.txt"}, "line 2"},
        {{"--db", db, "--smtp", "127.0.0.1"}, "not HOST:PORT"},
        {{"--db", db, "--smtp", "127.0.0.1:25", "--smtp-security", "maybe"},
         "none, starttls or tls"},
        {{"--config", dir / "google.json"}, "\"google.client_ids\" must be a list of texts"},
        {{"--config", dir / "smtp.json"}, "unknown setting \"smtp.password\""},
    };
    for (const Case& c : cases) {
        const auto [code, output] = RunServerToEnd(dir, c.args);
        // Refused settings end with code 2; the database refusals in the tests below end with code
        // 1.
        EXPECT_EQ(code, 2) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
    // A refused secrets line is never quoted back.
    EXPECT_EQ(
        RunServerToEnd(dir, {"--db", db, "--secrets", dir / "secrets.txt"}).second.find("fine"),
        std::string::npos);
    const auto help = RunServerToEnd(dir, {"--help"});
    EXPECT_EQ(help.first, 0);
    // Neither the refused starts nor --help may have created the database file that many of them
    // name.
    EXPECT_FALSE(fs::exists(db));
}

// Writes a database whose schema version is `version`.
void MakeDatabase(const std::string& path, int version) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE other(x); PRAGMA user_version = " + std::to_string(version) + ";";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(Startup, ADatabaseOfANewerSchemaOrANonDatabaseIsRefusedAndLeftAsItIs) {
    TempDir dir;
    const std::string newer = dir / "newer.db";
    MakeDatabase(newer, 99);
    // The bytes are taken before the server runs, so the comparison afterwards catches any write,
    // even one that leaves the schema version at 99.
    const std::string bytes = ReadFile(newer);
    // The bindings are not const because std::tie assigns the second run's result to them further
    // down.
    auto [code, output] = RunServerToEnd(dir, {"--db", newer, "--listen", "127.0.0.1:0"});
    EXPECT_EQ(code, 1);
    EXPECT_NE(output.find("schema version 99, newer than this server knows (3)"), std::string::npos)
        << output;
    EXPECT_EQ(ReadFile(newer), bytes);

    const std::string garbage = dir / "garbage.db";
    std::string noise(8192, '\0');
    // The pattern is the same on every run. It begins 0, 138 (7919 % 251), so the file does not
    // start with SQLite's header text.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) % 251);
    WriteFile(garbage, noise);
    std::tie(code, output) = RunServerToEnd(dir, {"--db", garbage, "--listen", "127.0.0.1:0"});
    EXPECT_EQ(code, 1);
    EXPECT_NE(output.find("left as it is"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(garbage), noise);
    // Counts the directory entries with garbage in their path. The database itself makes one; a
    // copy or a renamed file beside it, such as garbage.db.bak, would make two.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        files += e.path().string().find("garbage") != std::string::npos;
    EXPECT_EQ(files, 1u) << "the damaged file was moved or copied";
}

TEST(Startup, ADamagedDatabaseIsRefused) {
    TempDir dir;
    {
        ServerProcess server(dir);
        Api api(server.port());
        // Twenty accounts make the file grow past the three 4096-byte blocks that the size check
        // below asks for.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(api.Register("p" + std::to_string(i) + "@example.com").status, 201);
        // A clean stop comes first, so that no running server writes to the file while it is being
        // altered.
        ASSERT_EQ(server.Stop(SIGTERM), 0);
    }
    // Overwrite the middle of the file, past the header, with noise.
    std::string bytes = ReadFile(dir / "kelp.db");
    ASSERT_GT(bytes.size(), 3 * 4096u);
    // The first and the last 4096 bytes stay as they were, so the file still opens with a valid
    // header and the damage has to be found further in. In a file of 16384 bytes, bytes 4096 to
    // 12287 are overwritten.
    for (std::size_t i = 4096; i < bytes.size() - 4096; ++i) bytes[i] = char((i * 31) % 256);
    WriteFile(dir / "kelp.db", bytes);
    const auto [code, output] =
        RunServerToEnd(dir, {"--db", dir / "kelp.db", "--listen", "127.0.0.1:0"});
    EXPECT_EQ(code, 1);
    EXPECT_NE(output.find("left as it is"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(dir / "kelp.db"), bytes);
}

TEST(Startup, AKeyFromTheEnvironmentTagsMaskedAddresses) {
    TempDir dir;
    // The key is passed in the server's environment and not in its configuration, where log_key is
    // refused as a secret.
    ServerProcess server(dir, TestConfig(), {}, {"KELP_SERVER_LOG_KEY=test-key"});
    Api api(server.port());
    ASSERT_EQ(api.Register("tagged@example.com").status, 201);
    server.Stop(SIGTERM);
    // The masked form keeps the first letter and the domain. The search ends at the # sign, so the
    // tag after it is not compared with a fixed value.
    EXPECT_NE(server.log().find("t***@example.com#"), std::string::npos) << server.log();
}

TEST(Startup, TheLogNamesNoPasswordTokenAddressOrLink) {
    TempDir dir;
    json config = TestConfig();
    // Rate limiting is switched on, with bursts of 100 so that the few requests below stay under
    // the limits.
    config["rate_limits"] = {{"enabled", true},
                             {"sign_in", {{"burst", 100}}},
                             {"sign_up", {{"burst", 100}}},
                             {"reset", {{"burst", 100}}}};
    ServerProcess server(dir, config);
    Api api(server.port());
    // The account is registered in mixed case and signs in with lower case. The search of the log
    // is case-sensitive, so both spellings are looked for later.
    const Reply reg = api.Register("Secret.Person@Example.com", "my secret words", "Name");
    ASSERT_EQ(reg.status, 201);
    const Reply in = api.SignIn("secret.person@example.com", "my secret words");
    ASSERT_EQ(in.status, 200);
    EXPECT_EQ(api.SignIn("secret.person@example.com", "wrong secret words").status, 401);
    const Reply fresh =
        api.Post("/v1/sessions/refresh", {{"refreshToken", in.body["refreshToken"]}});
    ASSERT_EQ(fresh.status, 200);
    ASSERT_EQ(api.Post("/v1/password-resets", {{"email", "secret.person@example.com"}}).status,
              202);
    // The 202 does not mean the mail is written yet, so the test waits for it to appear in the
    // outbox.
    const auto mails = WaitForMail(server.outbox(), 1);
    ASSERT_EQ(mails.size(), 1u);
    const std::string mail = ReadFile(mails[0]);
    // The search text is 13 characters long, so this index is the first character of the token;
    // the next 43 characters are taken as the token itself.
    const std::size_t at = mail.find("/reset?token=") + 13;
    const std::string resetToken = mail.substr(at, 43);
    httplib::Client c("127.0.0.1", server.port());
    // Opening the link puts the token into a request URL, which gives the request log a chance to
    // leak it.
    ASSERT_TRUE(c.Get(("/reset?token=" + resetToken).c_str()));
    server.Stop(SIGTERM);

    const std::string log = server.log();
    // The tokens are taken out with get, which yields the bare text. A dumped JSON value would
    // carry quotes and could miss a token logged without them.
    for (const std::string& secret :
         {std::string("my secret words"), std::string("wrong secret words"),
          reg.body["accessToken"].get<std::string>(), reg.body["refreshToken"].get<std::string>(),
          in.body["accessToken"].get<std::string>(), in.body["refreshToken"].get<std::string>(),
          fresh.body["refreshToken"].get<std::string>(), resetToken, std::string("Secret.Person"),
          std::string("secret.person"), std::string("token="), std::string("Bearer"),
          std::string("Authorization"), std::string("Cookie")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret;
    }
    // An empty log would pass the loop above. These two checks show that the address was logged in
    // masked form and that the reset page was logged by path without its query.
    EXPECT_NE(log.find("S***@Example.com"), std::string::npos);
    EXPECT_NE(log.find("\"path\":\"/reset\""), std::string::npos);
}

}  // namespace
}  // namespace kelp::testing
