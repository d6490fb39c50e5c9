// What only PostgreSQL storage has: several kelp-servers on one database, its schema
// migrated by number and a newer one refused, and the database going away and coming back.
// (Every other server test also runs on PostgreSQL: KELP_TEST_STORAGE=postgresql.)
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "tests/server/postgres_cluster.h"
#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Runs real server processes against databases in a PostgreSQL cluster and checks them over HTTP.
// A test takes a URL from Database, hands it to its servers with --db and, where HTTP is not
// enough, works behind their backs with SQL or its own pqxx connection. The tests on the cluster
// from SharedPostgres each pick a database name of their own; the one that stops PostgreSQL builds
// a separate cluster. Database reports trouble with EXPECT only, so a test runs on with whatever
// URL came back.
std::string Database(PostgresCluster& pg, const std::string& name) {
    EXPECT_TRUE(pg.ok()) << pg.error();
    const std::string url = pg.CreateDatabase(name);
    EXPECT_FALSE(url.empty()) << pg.error();
    return url;
}

TEST(Postgres, TwoServersShareOneDatabaseAndASignOutOnOneHoldsOnTheOther) {
    PostgresCluster& pg = SharedPostgres();
    const std::string url = Database(pg, "kelp_two_servers");
    // Separate directories leave the database as the one thing the two servers share.
    TempDir dirA, dirB;
    ServerProcess a(dirA, TestConfig(), {"--db", url});
    ServerProcess b(dirB, TestConfig(), {"--db", url});
    Api apiA(a.port());
    Api apiB(b.port());

    const Reply reg = apiA.Register("shared@example.com");
    ASSERT_EQ(reg.status, 201) << reg.raw;
    EXPECT_EQ(apiB.Register("SHARED@example.com").Code(), 8) << "the address is taken on B too";
    const Reply onB = apiB.SignIn("shared@example.com");
    ASSERT_EQ(onB.status, 200);
    // B issued this token, and A has to accept it below for the read and for the sign-out.
    const std::string token = onB.body["accessToken"];
    const std::string path = "/v1/users/" + reg.body["uid"].get<std::string>() + "/record";
    ASSERT_EQ(apiB.Put(path, {{"coins", 7}}, token).status, 200);
    EXPECT_EQ(apiA.Get(path, token).body["record"]["coins"], 7) << "A reads what B wrote";

    ASSERT_EQ(apiA.Delete("/v1/sessions/current", token).status, 204);
    // The very next request on B must see the sign-out. A session that B remembered in its own
    // memory would still pass here.
    const Reply after = apiB.Get("/v1/accounts/me", token);
    EXPECT_EQ(after.status, 401);
    EXPECT_EQ(after.Code(), 120);
    EXPECT_EQ(apiB.Get(path, token).status, 401);

    // A refresh token spent on A is a reuse on B.
    const Reply again = apiA.SignIn("shared@example.com");
    // The first session was ended above, so a new sign-in supplies the refresh token.
    const std::string refresh = again.body["refreshToken"];
    ASSERT_EQ(apiA.Post("/v1/sessions/refresh", {{"refreshToken", refresh}}).status, 200);
    EXPECT_EQ(apiB.Post("/v1/sessions/refresh", {{"refreshToken", refresh}}).Code(), 122);
}

TEST(Postgres, ASchemaNewerThanTheServerIsRefusedAndLeftAsItIs) {
    PostgresCluster& pg = SharedPostgres();
    const std::string url = Database(pg, "kelp_newer");
    // An empty string from Exec means that the SQL went through. Version 99 is far above 3, the
    // highest version the server names in its refusal.
    ASSERT_EQ(pg.Exec("kelp_newer",
                      "CREATE TABLE kelp_schema(version INTEGER NOT NULL); "
                      "INSERT INTO kelp_schema VALUES(99); CREATE TABLE other(x INTEGER)"),
              "");
    TempDir dir;
    // The server is expected to stop by itself, so it is run to its end and judged by exit code
    // and output. Port 0 lets the system choose a free port.
    auto [code, output] =
        RunServerToEnd(dir, {"--db", url, "--listen", "127.0.0.1:0", "--outbox", dir / "out"});
    EXPECT_EQ(code, 1);
    EXPECT_NE(output.find("schema version 99, newer than this server knows (3)"), std::string::npos)
        << output;
    // The refusal must not repeat connection settings that include a password.
    EXPECT_EQ(output.find("password"), std::string::npos);
    // The check is made inside SQL: the block raises, and Exec then returns more than an empty
    // string, if the version row changed or a users table appeared. to_regclass gives NULL for a
    // table that does not exist, so NULL here means that no migration began.
    EXPECT_EQ(pg.Exec("kelp_newer",
                      "DO $$ BEGIN IF (SELECT version FROM kelp_schema) <> 99 "
                      "OR to_regclass('users') IS NOT NULL THEN "
                      "RAISE 'changed'; END IF; END $$"),
              "");
}

TEST(Postgres, ServersStartingTogetherMigrateOnceAndAnOpenedSchemaIsKept) {
    PostgresCluster& pg = SharedPostgres();
    const std::string url = Database(pg, "kelp_together");
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<ServerProcess>> servers;
    for (int i = 0; i < 3; ++i) dirs.push_back(std::make_unique<TempDir>());
    std::vector<std::thread> starts;
    // All three slots must exist before the threads start. Each thread writes its own slot, and
    // growing the vector meanwhile would move the others.
    servers.resize(3);
    for (int i = 0; i < 3; ++i) {
        // i is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        starts.emplace_back([&, i] {
            servers[i] = std::make_unique<ServerProcess>(*dirs[i], TestConfig(),
                                                         std::vector<std::string>{"--db", url});
        });
    }
    // The slots may be read only after the join, and destroying a thread that is still joinable
    // would end the program.
    for (auto& t : starts) t.join();
    for (auto& s : servers) {
        ASSERT_TRUE(s->running()) << s->log();
        const Reply health = Api(s->port()).Get("/v1/health");
        // Whichever server did the migrating, all of them must report the same final version.
        EXPECT_EQ(health.body, json({{"status", "ok"}, {"schema", 3}}));
    }
}

TEST(Postgres, StorageDownIsAnswered503AndTheServerRecoversByItself) {
    PostgresCluster pg;  // its own cluster: this one is stopped and started
    ASSERT_TRUE(pg.ok()) << pg.error();
    const std::string url = Database(pg, "kelp_down");
    TempDir dir;
    ServerProcess server(dir, TestConfig(), {"--db", url});
    Api api(server.port());
    const Reply reg = api.Register("down@example.com");
    ASSERT_EQ(reg.status, 201);
    const std::string token = reg.body["accessToken"];
    const std::string path = "/v1/users/" + reg.body["uid"].get<std::string>() + "/record";
    ASSERT_EQ(api.Put(path, {{"coins", 1}}, token).status, 200);

    // PostgreSQL goes down after a successful save, so the server is left with connections that
    // worked before.
    ASSERT_TRUE(pg.Stop());
    // A read, a write and the health check must fail alike. All three requests are sent, in this
    // order, before the loop body first runs.
    for (const Reply& r :
         {api.Get(path, token), api.Put(path, {{"coins", 2}}, token), api.Get("/v1/health")}) {
        EXPECT_EQ(r.status, 503) << r.raw;
        EXPECT_EQ(r.Code(), 150);
        EXPECT_EQ(r.Header("Retry-After"), "1");
    }
    ASSERT_TRUE(pg.Start()) << pg.error();
    // Every pooled connection was lost; none of them costs a failed request now.
    for (int i = 0; i < 5; ++i) {
        // The value is still 1, so the save of 2 that was answered with 503 was not stored.
        EXPECT_EQ(api.Get(path, token).body["record"]["coins"], 1);
        EXPECT_EQ(Api(server.port()).Get("/v1/health").status, 200);
    }
    EXPECT_EQ(api.Put(path, {{"coins", 3}}, token).status, 200);
    EXPECT_EQ(api.Get(path, token).body["record"]["coins"], 3);
}

TEST(Postgres, AWriteTurnHeldElsewhereIsAnswered503AndReadsGoOn) {
    PostgresCluster& pg = SharedPostgres();
    const std::string url = Database(pg, "kelp_busy");
    TempDir dir;
    json config = TestConfig();
    // The test itself holds the lock while it waits for the refused save, so the server has to
    // give up first. 200 ms keeps that wait short.
    config["storage"] = {{"busy_timeout_ms", 200}};
    ServerProcess server(dir, config, {"--db", url});
    Api api(server.port());
    const Reply reg = api.Register("busy@example.com");
    ASSERT_EQ(reg.status, 201);
    const std::string token = reg.body["accessToken"];
    const std::string path = "/v1/users/" + reg.body["uid"].get<std::string>() + "/record";
    ASSERT_EQ(api.Put(path, {{"coins", 1}}, token).status, 200);

    // Another instance's write turn: the advisory lock every write transaction takes.
    pqxx::connection other(url);
    pqxx::work held(other);
    // This kind of lock has no unlock call and ends with its transaction, here at the commit
    // below. The key must be the one the server locks, or the save would not be held up.
    held.exec("SELECT pg_advisory_xact_lock(7738710762998202370)");
    const Reply refused = api.Put(path, {{"coins", 2}}, token);
    EXPECT_EQ(refused.status, 503) << refused.raw;
    EXPECT_EQ(refused.Code(), 150);
    // Reading 1 shows two things: a reader does not need the write turn, and the refused save left
    // nothing behind.
    EXPECT_EQ(api.Get(path, token).body["record"]["coins"], 1) << "readers go on";
    held.commit();

    // The commit has released the lock, so the next save goes through without a restart.
    EXPECT_EQ(api.Put(path, {{"coins", 3}}, token).status, 200);
    EXPECT_EQ(api.Get(path, token).body["record"]["coins"], 3);
}

}  // namespace
}  // namespace kelp::testing
