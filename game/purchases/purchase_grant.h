#pragma once
// Paying out a store purchase: the ledger entry and the new KELP Bucks balance go into the
// local store in one transaction, so that a transaction is granted once whatever happens
// between payment, grant and acknowledgement.
#include <cstdint>
#include <string>

namespace kelp {

class Engine;

enum class GrantOutcome {
    Granted,         // ledger entry and balance written together
    AlreadyGranted,  // the ledger knows the transaction: nothing written
    LimitReached,    // the balance would pass the largest count: nothing written
    Failed,          // the store refused the write: nothing written (logged)
};

/// Grants `amount` KELP Bucks for store transaction `transactionId` of `productId`. With the
/// environment variable KELP_PURCHASE_FAULT=exit-after-grant the process exits right after the
/// grant is committed, before anyone hears of it (for the test of a crash there).
GrantOutcome GrantPurchase(Engine& engine, const std::string& transactionId,
                           const std::string& productId, int32_t amount);

}  // namespace kelp
