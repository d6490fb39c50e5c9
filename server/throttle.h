#pragma once
// Limits kept in storage, so that every server instance counts alike: at most `limit` events
// for one subject within a window that starts at its first event.
#include <cstdint>
#include <string_view>

#include "server/storage.h"

namespace kelp::server {

struct ThrottleRule {
    std::string_view scope;
    int64_t limit = 1;
    int64_t window = 60;
};

/// Seconds until `subject` may act again under `rule` (0: it may now).
int64_t ThrottleWait(StorageTx& tx, const ThrottleRule& rule, const TokenHash& subject,
                     int64_t now);

/// Counts one event of `subject`.
void ThrottleCount(StorageTx& tx, const ThrottleRule& rule, const TokenHash& subject, int64_t now);

/// Forgets the subject's events (a good sign-in after mistyped ones).
void ThrottleClear(StorageTx& tx, const ThrottleRule& rule, const TokenHash& subject);

}  // namespace kelp::server
