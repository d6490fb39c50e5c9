// Topping up KELP Bucks through the store: each result on the panels, every transaction
// granted once (ledger and balance together) and then acknowledged, redelivered purchases
// after a restart, and the largest balance.
#include <climits>
#include <filesystem>
#include <fstream>

#include "game/purchases/sandbox_purchase_dialog.h"
#include "platform/purchases/sandbox_store.h"
#include "tests/game/shop/menu_fixture.h"

namespace kelp::testing {
namespace {

// Follows a top-up from the click on the product to the notice panel, the balance under
// "KELPBucks", the ledger and the acknowledgement sent back to the store. Most tests use a
// scripted store: its answers are queued before the click and arrive over the next frames, and its
// unacknowledged list is delivered when the scene starts. The last test swaps in the sandbox
// store, which asks in a dialog and keeps its purchases in a file. The product used throughout
// grants 100.
const std::string kProduct = "KelpBucksTopup/Panel/Product 100_gold_coins";
using Step = ScriptedStore::Step;

class TopupTest : public MenuTestBase {
  protected:
    void OpenTopup() {
        Click("Menus/StartMenu/Buttons/KELP Bucks");
        Run(1);
        ASSERT_TRUE(Shown("KelpBucksTopup"));
    }
};

TEST_F(TopupTest, EachResultOfTheStoreOnThePanels) {
    struct Case {
        const char* name;
        // The answers to one purchase, in order. Pending is not final, so a second step follows
        // it.
        std::vector<Step> steps;
        const char* notice;
        int kelpBucks;
        int saves;
    };
    // Every row starts from 5: a paid one ends at 5 + 100 = 105 with one save, the others stay at
    // 5 with none. A refusal reads the same as a cancellation on the panel, and its reason is not
    // shown there.
    const Case cases[] = {
        {"success",
         {{PurchaseOutcome::Success, ""}},
         "YOU GOT 100 KELP BUCKS! / Thanks for purchasing!",
         105,
         1},
        {"cancelled",
         {{PurchaseOutcome::Cancelled, ""}},
         "PURCHASE CANCELLED / Transaction Failed!",
         5,
         0},
        {"failed",
         {{PurchaseOutcome::Failed, "card declined"}},
         "PURCHASE CANCELLED / Transaction Failed!",
         5,
         0},
        {"pending, then success",
         {{PurchaseOutcome::Pending, ""}, {PurchaseOutcome::Success, ""}},
         "YOU GOT 100 KELP BUCKS! / Thanks for purchasing!",
         105,
         1},
        {"pending, then failed",
         {{PurchaseOutcome::Pending, ""}, {PurchaseOutcome::Failed, "no"}},
         "PURCHASE CANCELLED / Transaction Failed!",
         5,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        store().SetInt("KELPBucks", 5);
        purchases->script.push_back(c.steps);
        Load();
        OpenTopup();
        Click(kProduct);
        EXPECT_EQ(Notice(), "");  // never in the frame that asked
        Run(3);
        // Three frames bring the pending answer but not yet the one after it. Until that comes,
        // nothing is granted and no notice shows.
        if (c.steps.front().outcome == PurchaseOutcome::Pending) {
            EXPECT_EQ(Text("KelpBucksTopup/Panel/Status"), "Purchase pending...");
            EXPECT_EQ(store().GetInt("KELPBucks"), 5);
            EXPECT_EQ(Notice(), "");
            Run(2);
        }
        EXPECT_EQ(Notice(), c.notice);
        EXPECT_EQ(Text("KelpBucksTopup/Panel/Status"), "");
        EXPECT_EQ(store().GetInt("KELPBucks"), c.kelpBucks);
        EXPECT_EQ(saves(), c.saves);
        EXPECT_EQ(purchases->bought, std::vector<std::string>{"100_gold_coins"});
        // 5 is the starting balance, so any other expected value means the row was paid for.
        const bool paid = c.kelpBucks != 5;
        EXPECT_EQ(store().Ledger().size(), paid ? 1u : 0u);
        EXPECT_EQ(purchases->acknowledged.size(), paid ? 1u : 0u);
        EXPECT_TRUE(purchases->unacknowledged.empty());
        Run(10);  // nothing comes twice
        EXPECT_EQ(store().GetInt("KELPBucks"), c.kelpBucks);
        EXPECT_EQ(errors(), 0) << CapturedErrors();
    }
}

TEST_F(TopupTest, PurchasesPaidInAnEarlierRunAreGrantedOnceAtTheNextStart) {
    // Paid, never acknowledged: the game stopped before it heard of them.
    purchases->unacknowledged = {{"t-paid", "100_gold_coins"}};
    // No one clicks here: loading the scene is enough for the store to hand over what is still
    // unacknowledged.
    Load();
    Run(3);
    EXPECT_EQ(store().GetInt("KELPBucks"), 100);
    EXPECT_EQ(Notice(), "YOU GOT 100 KELP BUCKS! / Thanks for purchasing!");
    EXPECT_EQ(purchases->acknowledged, std::vector<std::string>{"t-paid"});
    EXPECT_EQ(saves(), 1);

    // Granted, never acknowledged (the game stopped between the two): the next start only
    // acknowledges it.
    std::shared_ptr<ScriptedStore> same = purchases;
    // Remembered because a delivery that is only acknowledged must not cause another save.
    const int saved = saves();
    same->unacknowledged = {{"t-paid", "100_gold_coins"}};
    // Loading the scene again plays the part of a restart: the store, its ledger and the services
    // carry over.
    ASSERT_TRUE(engine->LoadSceneNow("MainMenu"));
    Run(4);
    EXPECT_EQ(store().GetInt("KELPBucks"), 100);
    // The second acknowledgement is needed although nothing was granted, or the store would keep
    // delivering the purchase. The ledger knows "t-paid" already, so the balance stays at 100.
    EXPECT_EQ(same->acknowledged, (std::vector<std::string>{"t-paid", "t-paid"}));
    EXPECT_TRUE(same->unacknowledged.empty());
    EXPECT_EQ(saves(), saved);
    EXPECT_EQ(store().Ledger().size(), 1u);
    // A reset of every key keeps the ledger, so a reset does not make an old purchase new.
    store().DeleteAll();
    same->unacknowledged = {{"t-paid", "100_gold_coins"}};
    ASSERT_TRUE(engine->LoadSceneNow("MainMenu"));
    Run(4);
    // The default of -1 tells a missing key from a stored 0: the old purchase was not granted
    // again after the reset.
    EXPECT_EQ(store().GetInt("KELPBucks", -1), -1);
    EXPECT_EQ(errors(), 0) << CapturedErrors();
}

TEST_F(TopupTest, ATopUpPastTheLargestBalanceIsRefusedBeforeTheStoreIsAsked) {
    // One too many: INT_MAX - 99 + 100 would pass the largest int. The check has to come before
    // the store is asked, since afterwards the player would have paid for something that cannot be
    // granted.
    store().SetInt("KELPBucks", INT_MAX - 99);
    // The refused click never reaches the store, so this answer is still queued for the second
    // click.
    purchases->script.push_back({{PurchaseOutcome::Success, ""}});
    Load();
    OpenTopup();
    Click(kProduct);
    Run(3);
    EXPECT_EQ(Notice(), "LIMIT REACHED / You cannot hold more.");
    EXPECT_TRUE(purchases->bought.empty());
    EXPECT_EQ(store().GetInt("KELPBucks"), INT_MAX - 99);
    // One below, it fits exactly.
    store().SetInt("KELPBucks", INT_MAX - 100);
    Click("NotifPanel/Panel/OK");
    Click(kProduct);
    Run(3);
    // INT_MAX - 100 + 100 is exactly INT_MAX, so the limit itself is allowed.
    EXPECT_EQ(store().GetInt("KELPBucks"), INT_MAX);
    EXPECT_EQ(errors(), 0) << CapturedErrors();
}

TEST_F(TopupTest, AStoreThatCannotStartSaysWhy) {
    // Set before the load, because the store is started along with the scene.
    purchases->failInitializeWith = "PurchasingUnavailable";
    Load();
    Run(3);
    EXPECT_TRUE(Logged("Initialization failure reason: PurchasingUnavailable"));
    OpenTopup();
    Click(kProduct);
    Run(3);
    // The top-up panel still opens, and a click ends in the usual failure notice instead of
    // waiting for an answer.
    EXPECT_EQ(Notice(), "PURCHASE CANCELLED / Transaction Failed!");
    EXPECT_EQ(store().GetInt("KELPBucks"), 0);
}

// A temporary directory of its own for one test, removed with everything in it when the object
// goes out of scope.
class ScratchData {
  public:
    ScratchData() {
        // mkdtemp replaces the X's in place, so it needs a writable string, and the path is taken
        // from it only after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelp-topup-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path = pattern;
    }
    ~ScratchData() {
        std::error_code ec;
        // The overload with an error code does not throw on a failed removal, which matters inside
        // a destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

TEST_F(TopupTest, TheSandboxAsksInTheGameWindowAndKeepsWhatWasNotAcknowledged) {
    ScratchData dir;
    const std::string file = (dir.path / "sandbox-purchases.txt").string();
    auto sandbox = std::make_shared<SandboxStore>(file);
    // Swapped in before the load, so the scene starts with this store and not with the scripted
    // one.
    Services(*engine).purchases = sandbox;
    store().SetInt("KELPBucks", 1);
    Load();
    OpenTopup();
    Click(kProduct);
    Run(1);
    ASSERT_TRUE(Shown("Sandbox Dialog/Dialog"));
    EXPECT_EQ(Text("Sandbox Dialog/Dialog/Panel/Question"), "Buy 100 KELP Bucks?");
    // A cancelled question must close the dialog and leave the balance at 1, and the same product
    // can then be asked for again.
    Click("Sandbox Dialog/Dialog/Panel/Cancel");
    Run(3);
    EXPECT_FALSE(Shown("Sandbox Dialog/Dialog"));
    EXPECT_EQ(Notice(), "PURCHASE CANCELLED / Transaction Failed!");
    EXPECT_EQ(store().GetInt("KELPBucks"), 1);
    Click("NotifPanel/Panel/OK");

    Click(kProduct);
    Run(1);
    Click("Sandbox Dialog/Dialog/Panel/Confirm");
    Run(3);
    EXPECT_EQ(Notice(), "YOU GOT 100 KELP BUCKS! / Thanks for purchasing!");
    EXPECT_EQ(store().GetInt("KELPBucks"), 101);
    // Once granted and acknowledged, the purchase must no longer be waiting for a later start.
    EXPECT_TRUE(sandbox->unacknowledged().empty());
    ASSERT_EQ(store().Ledger().size(), 1u);
    EXPECT_EQ(store().Ledger()[0].product, "100_gold_coins");
    EXPECT_EQ(store().Ledger()[0].amount, 100);
    // Only the confirmed purchase saves; the cancelled one before it added nothing.
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(errors(), 0) << CapturedErrors();
}

}  // namespace
}  // namespace kelp::testing
