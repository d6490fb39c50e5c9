#pragma once
// House-ad creatives: what each ad shows (text-art frames by sprite name, a headline) and for
// how long, read from content/ads/ads.json or from the server's set, checked the same way.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ad_service.h"

namespace kelp {

struct AdCreative {
    std::string id;
    std::vector<AdKind> kinds;
    std::vector<std::string> frames;
    float framesPerSecond = 4;
    std::string headline;
    double length = 5;  // seconds; a banner's is not used

    bool Serves(AdKind kind) const;
};

/// Largest creatives document read, in bytes, and most creatives kept.
inline constexpr size_t kMaxCreativesBytes = 256 * 1024;
inline constexpr size_t kMaxCreatives = 64;

/// Parses {"creatives": [{"id", "kinds", "frames", "fps"?, "headline", "length"?}, ...]}. On
/// any fault (not JSON, a missing or mistyped field, an unknown kind, a name or text out of
/// bounds) returns false with a message naming the creative and field; `out` is then left empty.
bool ParseAdCreatives(std::string_view text, std::vector<AdCreative>& out, std::string& error);

}  // namespace kelp
