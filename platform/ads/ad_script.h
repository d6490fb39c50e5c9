#pragma once
// Scripted ad outcomes for runs without a player (headless runs, tests): what the service
// answers to each request, line by line in request order.
//
//   init ok|fail|never|unsupported
//   load interstitial|rewarded|banner ok|no-fill|error
//   show interstitial|rewarded complete N|skip N|error|other-unit N
//
// N is the number of frames the ad stays on screen (0 and 1: it ends at the next frame). Blank
// lines and lines starting with '#' are skipped. Requests past a kind's last line get the defaults:
// loads fill, shows complete after the creative's length.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ads/ad_service.h"

namespace kelp {

struct AdScript {
    enum class Init { Ok, Fail, Never, Unsupported };
    enum class Load { Ok, NoFill, Error };
    struct Show {
        enum class Outcome { Complete, Skip, Error, OtherUnit } outcome = Outcome::Complete;
        int frames = 0;
    };

    std::optional<Init> init;
    std::map<AdKind, std::deque<Load>> loads;
    std::map<AdKind, std::deque<Show>> shows;
};

inline constexpr size_t kMaxAdScriptBytes = 64 * 1024;

/// Parses a script; false with "line N: ..." on the first bad line.
bool ParseAdScript(std::string_view text, AdScript& out, std::string& error);

}  // namespace kelp
