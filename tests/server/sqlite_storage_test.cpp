// The SQLite storage in-process: the sweep of expired rows keeps everything still live, and the
// unique address holds inside one transaction too.
#include <gtest/gtest.h>

#include "server/sqlite_storage.h"
#include "tests/server/server_process.h"

namespace kelp::server {
namespace {

using testing::TempDir;

// The address fills both the second and the third field. The first field is random on each call,
// so two accounts built from one address collide in the address and not in that field.
NewAccount Account(const std::string& email) {
    return {RandomHex(16), email, email, "Name", "$argon2id$placeholder", 100};
}

TEST(SqliteStorage, TheSweepDropsOnlyWhatHasExpired) {
    TempDir dir;
    auto storage = OpenSqliteStorage({dir / "s.db", 2, 1000, true});
    EXPECT_EQ(storage->SchemaVersion(), SqliteSchemaVersion());
    // A fixed clock makes every age below exact: an expiry of now - 1 is 999999 and already past,
    // now + 60 is 1000060 and still to come.
    const int64_t now = 1'000'000;
    const TokenHash liveAccess = HashToken("live access");
    const TokenHash oldAccess = HashToken("old access");
    const TokenHash liveRefresh = HashToken("live refresh");
    const TokenHash oldRefresh = HashToken("old refresh");
    const TokenHash liveReset = HashToken("live reset");
    const TokenHash oldReset = HashToken("old reset");
    const TokenHash recent = HashToken("recent");
    const TokenHash stale = HashToken("stale");
    int64_t user = 0;
    int64_t liveSession = 0;
    int64_t endedSession = 0;
    storage->Run(Storage::Mode::Write, [&](StorageTx& tx) {
        user = *tx.InsertAccount(Account("a@example.com"));
        // Tokens need a session id, so the sessions go in first. The live session gets one live
        // and one expired access token, so the sweep must judge a token by its own expiry and not
        // by its session's.
        liveSession = tx.InsertSession(user, now - 100, now + 1000, {});
        endedSession = tx.InsertSession(user, now - 5000, now - 10, {});
        tx.InsertAccessToken(liveAccess, liveSession, now + 60);
        tx.InsertAccessToken(oldAccess, liveSession, now - 1);
        tx.InsertRefreshToken(liveRefresh, liveSession, now + 1000);
        tx.InsertRefreshToken(oldRefresh, endedSession, now - 10);
        tx.InsertResetToken(liveReset, user, now, now + 60);
        tx.InsertResetToken(oldReset, user, now - 100, now - 1);
        tx.SetThrottle("sign-in", recent, {now - 100, 3});
        tx.SetThrottle("sign-in", stale, {now - 100000, 3});
        tx.PutItem(user, {"coins", "5", 1, 1, now, ""});
    });
    // The second argument is the cutoff for throttle rows: 1000000 - 86400 = 913600. The recent
    // row, at 999900, lies after it and stays; the stale one, at 900000, lies before it and goes.
    storage->Run(Storage::Mode::Write, [&](StorageTx& tx) { tx.DeleteExpired(now, now - 86400); });
    storage->Run(Storage::Mode::Read, [&](StorageTx& tx) {
        EXPECT_TRUE(tx.LiveAccess(liveAccess, now));
        EXPECT_FALSE(tx.LiveAccess(oldAccess, now));
        EXPECT_TRUE(tx.Refresh(liveRefresh));
        EXPECT_FALSE(tx.Refresh(oldRefresh));
        EXPECT_TRUE(tx.ResetToken(liveReset));
        EXPECT_FALSE(tx.ResetToken(oldReset));
        EXPECT_TRUE(tx.Throttle("sign-in", recent));
        EXPECT_FALSE(tx.Throttle("sign-in", stale));
        EXPECT_TRUE(tx.AccountById(user));
        // ASSERT leaves the lambda here, before the next line would dereference an empty result.
        ASSERT_TRUE(tx.Item(user, "coins"));
        EXPECT_EQ(tx.Item(user, "coins")->value, "5");
    });
}

TEST(SqliteStorage, ATakenAddressIsRefusedAndLeavesNoUserBehind) {
    TempDir dir;
    auto storage = OpenSqliteStorage({dir / "s.db", 2, 1000, true});
    storage->Run(Storage::Mode::Write, [&](StorageTx& tx) {
        ASSERT_TRUE(tx.InsertAccount(Account("same@example.com")));
        // A taken address comes back as an empty result, not as an exception, so the transaction
        // goes on and the first insert still commits.
        EXPECT_FALSE(tx.InsertAccount(Account("same@example.com")));
    });
    // Reopening finds the schema in place and one account.
    storage.reset();
    // The reset above closes the first storage before this call; assignment alone would open the
    // second while the first was still alive.
    storage = OpenSqliteStorage({dir / "s.db", 2, 1000, true});
    storage->Run(Storage::Mode::Read, [&](StorageTx& tx) {
        EXPECT_TRUE(tx.AccountByEmail("same@example.com"));
        EXPECT_TRUE(tx.AccountById(1));
        EXPECT_FALSE(tx.AccountById(2));
    });
}

TEST(SqliteStorage, AFailedTransactionLeavesNothing) {
    TempDir dir;
    auto storage = OpenSqliteStorage({dir / "s.db", 2, 1000, true});
    // The callback throws after its insert, and Run has to pass that exception on to the caller.
    // The read that follows then shows whether the insert was undone.
    EXPECT_THROW(storage->Run(Storage::Mode::Write,
                              [&](StorageTx& tx) {
                                  tx.InsertAccount(Account("gone@example.com"));
                                  throw std::runtime_error("refused half way");
                              }),
                 std::runtime_error);
    storage->Run(Storage::Mode::Read,
                 [&](StorageTx& tx) { EXPECT_FALSE(tx.AccountByEmail("gone@example.com")); });
}

}  // namespace
}  // namespace kelp::server
