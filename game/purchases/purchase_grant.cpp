/*
 * Credits a purchase to the saved balance once per transaction id, by writing the new balance and
 * a ledger entry in one batch. The ledger is searched first, and the batch itself can still report
 * a known transaction.
 */
#include "game/purchases/purchase_grant.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"
#include "game/purchases/currency_limit.h"

namespace kelp {

GrantOutcome GrantPurchase(Engine& engine, const std::string& transactionId,
                           const std::string& productId, int32_t amount) {
    KeyValueStore& store = LocalStore(engine);
    if (store.FindLedgerEntry(transactionId)) return GrantOutcome::AlreadyGranted;
    const int64_t held = GlobalValue::Of(engine).SavedKELPBucks();
    // Checked in 64 bits before the sum is narrowed below. A negative amount is also reported as
    // LimitReached.
    if (amount < 0 || !FitsCurrency(held, amount)) return GrantOutcome::LimitReached;
    LedgerEntry entry{transactionId, productId, amount, FormatIso8601(GameClock(engine).Now())};
    // Stores the new total, not the difference: 100 held and 50 bought write 150.
    std::vector<StoreChange> writes{{GlobalValue::KELPBucks, static_cast<int32_t>(held + amount)}};
    switch (store.WriteBatch(writes, &entry)) {
        case BatchOutcome::KnownTransaction:
            return GrantOutcome::AlreadyGranted;
        case BatchOutcome::Failed:
            log::Error("Purchase {} of {} could not be granted: the store took no write",
                       transactionId, productId);
            return GrantOutcome::Failed;
        case BatchOutcome::Written:
            break;
    }
    // This setting ends the process after the write but before the caller can acknowledge, the gap
    // that the ledger covers.
    const char* fault = std::getenv("KELP_PURCHASE_FAULT");
    if (fault && std::strcmp(fault, "exit-after-grant") == 0) {
        std::fprintf(stderr, "kelp: KELP_PURCHASE_FAULT: exiting after granting %s\n",
                     transactionId.c_str());
        std::fflush(stderr);
        std::_Exit(3);
    }
    return GrantOutcome::Granted;
}

}  // namespace kelp
