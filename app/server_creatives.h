#pragma once
// The house ads' creatives from the game's server (GET /v1/ads/creatives), asked for once at
// start off the main thread and checked as the shipped file is: a good set replaces the
// shipped one from the next ad on; no answer, an error or a set that fails the checks leaves
// the shipped set, with one line in the log saying why.
#include <memory>
#include <string>

namespace kelp {

class Engine;
class HouseAds;

void FetchServerCreatives(Engine& engine, std::shared_ptr<HouseAds> ads,
                          const std::string& serverUrl);

}  // namespace kelp
