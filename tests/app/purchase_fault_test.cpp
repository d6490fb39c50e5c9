// A purchase paid in the sandbox and never acknowledged, granted by the real executable at
// the start of the menu, which then stops right after the grant is committed
// (KELP_PURCHASE_FAULT=exit-after-grant); the next run finds it granted, only acknowledges it,
// and the KELP Bucks came once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"
#include "tests/app/game_process.h"

namespace {

namespace fs = std::filesystem;
using kelp::testing::GameRun;
using kelp::testing::RunGame;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Stored {
    int kelpBucks;
    std::size_t ledger;
};

Stored Read(const fs::path& dir) {
    auto opened = kelp::OpenSqliteStore((dir / "store.sqlite").string());
    EXPECT_NE(opened.store, nullptr) << opened.error;
    if (!opened.store) return {-1, 0};
    return {opened.store->GetInt("KELPBucks", -1), opened.store->Ledger().size()};
}

TEST(PurchaseFaultTest, AGrantCutShortBeforeItsAcknowledgementIsNotGrantedAgain) {
    kelp::log::SetConsole(false);
    std::string pattern = (fs::temp_directory_path() / "kelp-purchase-fault-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path file = dir / "sandbox-purchases.txt";
    std::ofstream(file) << "kelp-sandbox-purchases 1\nsandbox-paid-1 100_gold_coins\n";

    const std::string args = "--headless --scene MainMenu --frames 30 --data-dir " + dir.string();
    GameRun cut = RunGame(args, "KELP_PURCHASE_FAULT=exit-after-grant ");
    EXPECT_EQ(cut.exitCode, 3) << cut.output;
    EXPECT_NE(cut.output.find("exiting after granting sandbox-paid-1"), std::string::npos)
        << cut.output;
    Stored afterCut = Read(dir);
    EXPECT_EQ(afterCut.kelpBucks, 100);
    EXPECT_EQ(afterCut.ledger, 1u);
    // Not acknowledged: the sandbox still holds it.
    EXPECT_NE(ReadAll(file).find("sandbox-paid-1"), std::string::npos);

    GameRun again = RunGame(args);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    Stored afterRestart = Read(dir);
    EXPECT_EQ(afterRestart.kelpBucks, 100);
    EXPECT_EQ(afterRestart.ledger, 1u);
    EXPECT_EQ(ReadAll(file).find("sandbox-paid-1"), std::string::npos);
    EXPECT_NE(ReadAll(dir / "kelp.log").find("was granted before; acknowledged again"),
              std::string::npos);

    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
