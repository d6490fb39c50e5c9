// The in-process stores: when results arrive (a later poll, never the asking one), what the
// sandbox keeps between runs and what it does with a file it cannot read, and the scripted
// store's steps.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/purchases/sandbox_store.h"
#include "platform/purchases/scripted_store.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

// Keeps what a game would hear from a store, as text for comparing order and as full results for
// looking at ids and reasons.
struct Heard : PurchaseListener {
    std::vector<std::string> events;
    // Holds purchases only, so its indexes run behind those of events: after a normal start,
    // results[0] belongs to events[1].
    std::vector<PurchaseResult> results;
    void OnInitialized() override { events.push_back("ready"); }
    void OnInitializeFailed(const std::string& reason) override {
        events.push_back("init failed: " + reason);
    }
    void OnPurchase(const PurchaseResult& r) override {
        events.push_back(std::string(PurchaseOutcomeName(r.outcome)) + " " + r.productId +
                         (r.redelivered ? " again" : ""));
        results.push_back(r);
    }
};

// Holds the question open instead of answering it, so a test chooses when to answer, how, and how
// often.
struct AnsweringDialog : PurchaseDialog {
    std::vector<std::string> asked;
    std::function<void(bool)> answer;
    void AskToConfirm(const std::string& productId, std::function<void(bool)> a) override {
        asked.push_back(productId);
        // A new question replaces the earlier callback. Calling answer before anything was asked
        // would throw, since an empty std::function cannot be called.
        answer = std::move(a);
    }
};

// A single product, so any other id is unknown to the store.
std::vector<PurchaseProduct> Catalogue() {
    return {{"100_gold_coins", true, {{"GooglePlay", "100_gold_coins_google"}}}};
}

// A temporary directory of its own for each test, removed with everything in it when the object
// goes out of scope.
class Scratch {
  public:
    Scratch() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string; path is
        // taken from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "kelp-purchase-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        // Gives the owner full access first, since files cannot be removed from a directory that
        // is not writable. Both calls take an error_code so that the destructor does not throw.
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    std::string File(const char* name) const { return (path / name).string(); }
    fs::path path;
};

// A file that cannot be opened reads as an empty string.
std::string Read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SandboxStoreTest, AConfirmedPurchaseArrivesAtALaterPollAndIsRedeliveredUntilAcknowledged) {
    Scratch dir;
    const std::string file = dir.File("sandbox-purchases.txt");
    std::string transaction;
    {
        // Each scope stands for one run of the game: the store is destroyed at its end, and only
        // the file carries anything over to the next.
        SandboxStore store(file);
        Heard heard;
        AnsweringDialog dialog;
        store.AttachDialog(&dialog);
        store.Initialize(Catalogue(), &heard);
        EXPECT_TRUE(heard.events.empty());  // never inside the call
        store.Poll();
        store.Poll();
        EXPECT_EQ(heard.events, std::vector<std::string>{"ready"});
        EXPECT_EQ(store.state(), PurchaseService::State::Ready);

        store.Buy("100_gold_coins");
        // The dialog is asked within Buy itself; only the result waits for a later poll.
        ASSERT_EQ(dialog.asked.size(), 1u);
        dialog.answer(true);
        store.Poll();
        EXPECT_EQ(heard.events.size(), 1u);  // not in the poll of the frame that answered
        store.Poll();
        ASSERT_EQ(heard.results.size(), 1u);
        EXPECT_EQ(heard.events.back(), "success 100_gold_coins");
        transaction = heard.results[0].transactionId;
        EXPECT_EQ(transaction.rfind("sandbox-", 0), 0u);
        // Kept on disk before the game heard of it; not acknowledged: the game "crashed".
        EXPECT_NE(Read(file).find(transaction), std::string::npos);
    }
    {
        SandboxStore store(file);
        Heard heard;
        // No dialog is attached in this run: handing over a purchase that was already confirmed
        // asks nothing.
        store.Initialize(Catalogue(), &heard);
        store.Poll();
        store.Poll();
        ASSERT_EQ(heard.events,
                  (std::vector<std::string>{"ready", "success 100_gold_coins again"}));
        // The id survives the restart, which lets a game recognise a purchase it has already
        // granted.
        EXPECT_EQ(heard.results[0].transactionId, transaction);
        // Acknowledging updates the file at once, with no poll needed; otherwise a crash right
        // afterwards would bring the purchase back.
        store.Acknowledge(transaction);
        EXPECT_EQ(Read(file).find(transaction), std::string::npos);
    }
    SandboxStore store(file);
    Heard heard;
    store.Initialize(Catalogue(), &heard);
    store.Poll();
    store.Poll();
    EXPECT_EQ(heard.events, std::vector<std::string>{"ready"});
}

TEST(SandboxStoreTest, CancelRefusalsAndTransactionsThatNeverRepeat) {
    SandboxStore store;  // in memory
    Heard heard;
    store.Buy("100_gold_coins");  // before the start: refused, later
    store.Initialize(Catalogue(), &heard);
    AnsweringDialog dialog;
    store.Buy("100_gold_coins");  // no dialog yet
    store.AttachDialog(&dialog);
    store.Buy("no_such_product");
    store.Buy("100_gold_coins");
    store.Buy("100_gold_coins");  // while the first question waits
    dialog.answer(false);
    dialog.answer(true);  // a second answer to the same question counts for nothing
    // Of the five buys above, four give a result here; the one made before Initialize does not
    // reach this listener. Refusals come in the order of the calls, and the cancellation last,
    // since its answer came last.
    for (int i = 0; i < 3; ++i) store.Poll();
    ASSERT_EQ(heard.results.size(), 4u) << ::testing::PrintToString(heard.events);
    EXPECT_EQ(heard.events[0], "ready");
    EXPECT_EQ(heard.results[0].reason, "the sandbox store has no dialog to ask in");
    EXPECT_NE(heard.results[1].reason.find("no product \"no_such_product\""), std::string::npos);
    EXPECT_EQ(heard.results[2].reason, "another purchase is waiting for an answer");
    EXPECT_EQ(heard.results[3].outcome, PurchaseOutcome::Cancelled);
    EXPECT_TRUE(store.unacknowledged().empty());

    std::vector<std::string> ids;
    // None of these purchases is acknowledged, so this also shows that open transactions do not
    // block buying the same product again.
    for (int i = 0; i < 20; ++i) {
        store.Buy("100_gold_coins");
        dialog.answer(true);
        store.Poll();
        store.Poll();
        ids.push_back(heard.results.back().transactionId);
    }
    // std::unique compares neighbours only, so equal ids must be brought together first.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST(SandboxStoreTest, AFileItCannotReadFailsTheStartAndIsLeftAsItWas) {
    Scratch dir;
    const std::string file = dir.File("sandbox-purchases.txt");
    struct Case {
        const char* name;
        const char* text;
        // A fragment to look for in the failure text, which may say more around it.
        const char* reason;
    };
    const Case cases[] = {
        {"other file", "hello\n", "is not a sandbox purchase file"},
        {"empty", "", "is empty"},
        {"line without product", "kelp-sandbox-purchases 1\nsandbox-1\n", "line 2"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the store opens the file.
        std::ofstream(file, std::ios::trunc) << c.text;
        SandboxStore store(file);
        Heard heard;
        store.Initialize(Catalogue(), &heard);
        store.Poll();
        store.Poll();
        ASSERT_EQ(heard.events.size(), 1u) << c.name;
        EXPECT_NE(heard.events[0].find("init failed: "), std::string::npos) << c.name;
        EXPECT_NE(store.initFailure().find(c.reason), std::string::npos)
            << c.name << ": " << store.initFailure();
        EXPECT_EQ(store.state(), PurchaseService::State::InitFailed);
        // The contents must stay exactly as they were: a failed start may not replace them with a
        // fresh purchase file.
        EXPECT_EQ(Read(file), c.text) << c.name;
        // A buy after a failed start is still answered, with a Failed result, so a caller does not
        // wait forever.
        store.Buy("100_gold_coins");
        store.Poll();
        store.Poll();
        ASSERT_EQ(heard.results.size(), 1u);
        EXPECT_EQ(heard.results[0].outcome, PurchaseOutcome::Failed);
    }
}

TEST(SandboxStoreTest, APurchaseThatCannotBeKeptFailsAndCostsNothing) {
    Scratch dir;
    // The directory gone is not created, so writing the file fails. The start still succeeds,
    // because a file that does not exist counts as having no purchases.
    const std::string file = (dir.path / "gone" / "sandbox-purchases.txt").string();
    SandboxStore store(file);
    Heard heard;
    AnsweringDialog dialog;
    store.AttachDialog(&dialog);
    store.Initialize(Catalogue(), &heard);
    store.Buy("100_gold_coins");
    dialog.answer(true);
    store.Poll();
    store.Poll();
    ASSERT_EQ(heard.results.size(), 1u);
    EXPECT_EQ(heard.results[0].outcome, PurchaseOutcome::Failed);
    EXPECT_NE(heard.results[0].reason.find("cannot be kept"), std::string::npos);
    // A purchase that was not stored must not be kept in memory either, or it could be handed over
    // after its failure was reported.
    EXPECT_TRUE(store.unacknowledged().empty());
}

TEST(SandboxStoreTest, ADialogThatGoesAwayWhileAskingCancelsItsQuestion) {
    SandboxStore store;
    Heard heard;
    AnsweringDialog dialog;
    store.AttachDialog(&dialog);
    store.Initialize(Catalogue(), &heard);
    store.Buy("100_gold_coins");
    // A copy, so the callback can still be called after the dialog has been detached.
    auto late = dialog.answer;
    // Detaching settles the open question as cancelled, so the buyer gets exactly one result and
    // the late yes adds none.
    store.AttachDialog(nullptr);
    late(true);  // from a dialog that is gone: ignored
    store.Poll();
    store.Poll();
    ASSERT_EQ(heard.results.size(), 1u);
    EXPECT_EQ(heard.results[0].outcome, PurchaseOutcome::Cancelled);
    EXPECT_EQ(heard.results[0].productId, "100_gold_coins");
}

TEST(ScriptedStoreTest, StepsArriveOnePollApartAndSuccessesWaitForAcknowledgement) {
    ScriptedStore store;
    // Each entry answers one Buy, and its steps are the results that purchase goes through in
    // turn.
    store.script.push_back({{PurchaseOutcome::Pending, ""}, {PurchaseOutcome::Success, ""}});
    store.script.push_back({{PurchaseOutcome::Failed, "card declined"}});
    Heard heard;
    store.Initialize(Catalogue(), &heard);
    store.Buy("100_gold_coins");
    store.Poll();
    store.Poll();
    EXPECT_EQ(heard.events, (std::vector<std::string>{"ready", "pending 100_gold_coins"}));
    // The third poll brings nothing: the pending step is heard by the second poll and the success
    // at the fourth.
    store.Poll();
    EXPECT_EQ(heard.events.size(), 2u);
    store.Poll();
    ASSERT_EQ(heard.results.size(), 2u);
    EXPECT_EQ(heard.results[1].outcome, PurchaseOutcome::Success);
    // Both steps carry one transaction id, so a listener can match the success to the pending
    // purchase.
    EXPECT_EQ(heard.results[0].transactionId, heard.results[1].transactionId);
    ASSERT_EQ(store.unacknowledged.size(), 1u);
    store.Buy("100_gold_coins");
    store.Buy("100_gold_coins");  // nothing scripted left
    store.Poll();
    store.Poll();
    ASSERT_EQ(heard.results.size(), 4u);
    EXPECT_EQ(heard.results[2].reason, "card declined");
    EXPECT_EQ(heard.results[3].reason, "no scripted outcome left");

    // A second start on the same store: the unacknowledged success comes again.
    Heard later;
    // Starting again replaces the listener. The success comes back marked as redelivered, while
    // the declined purchase does not.
    store.Initialize(Catalogue(), &later);
    store.Poll();
    store.Poll();
    EXPECT_EQ(later.events, (std::vector<std::string>{"ready", "success 100_gold_coins again"}));
    store.Acknowledge(later.results[0].transactionId);
    EXPECT_TRUE(store.unacknowledged.empty());

    ScriptedStore failing;
    // Has to be set before Initialize; the text is passed on to the listener as the reason.
    failing.failInitializeWith = "PurchasingUnavailable";
    Heard none;
    failing.Initialize(Catalogue(), &none);
    failing.Poll();
    failing.Poll();
    EXPECT_EQ(none.events, std::vector<std::string>{"init failed: PurchasingUnavailable"});
}

}  // namespace
}  // namespace kelp
