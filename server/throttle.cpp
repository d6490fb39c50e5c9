/*
 * Counts events in fixed windows, with one stored row looked up by scope and subject. ThrottleWait
 * only reads, so a caller must report each event through ThrottleCount. Both treat a row whose
 * window has run out as if there were none.
 */
#include "server/throttle.h"

namespace kelp::server {

int64_t ThrottleWait(StorageTx& tx, const ThrottleRule& rule, const TokenHash& subject,
                     int64_t now) {
    const auto row = tx.Throttle(rule.scope, subject);
    // With a limit of 5, a window of 60 and a row {100, 5}, a call at 130 waits 30 and a call at
    // 160 waits 0.
    if (!row || now >= row->windowStart + rule.window || row->count < rule.limit) return 0;
    return row->windowStart + rule.window - now;
}

void ThrottleCount(StorageTx& tx, const ThrottleRule& rule, const TokenHash& subject, int64_t now) {
    auto row = tx.Throttle(rule.scope, subject);
    if (!row || now >= row->windowStart + rule.window) {
        tx.SetThrottle(rule.scope, subject, ThrottleRow{now, 1});
    } else {
        tx.SetThrottle(rule.scope, subject, ThrottleRow{row->windowStart, row->count + 1});
    }
}

void ThrottleClear(StorageTx& tx, const ThrottleRule& rule, const TokenHash& subject) {
    const auto row = tx.Throttle(rule.scope, subject);
    if (row && row->count != 0) tx.SetThrottle(rule.scope, subject, ThrottleRow{0, 0});
}

}  // namespace kelp::server
