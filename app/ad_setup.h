#pragma once
// The ads of one run: the shipped and the player's ad settings, the game's own ads with the
// shipped creatives (content/ads/ads.json) unless the environment brought a service, the
// scripted outcomes of --ads, the clock of --clock, and the report's "ads".
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace kelp {

class Engine;
struct GameEnvironment;

/// Reads the ad settings into `engine` and fills its ad slot (when the environment left it
/// empty) with the game's own ads. False with `error` when --ads names a bad script; a bad
/// creatives file is an error line and leaves the ads without creatives (no fill).
bool InstallAds(Engine& engine, const GameEnvironment& environment, const std::string& contentDir,
                bool serviceGiven, std::string& error);

/// The clock of a run that says when it plays: from `start`, one frame length per frame.
void InstallFrameClock(Engine& engine, const LocalDateTime& start);

/// initialized, rewardLabel, rewardInteractable, banner, shown.
nlohmann::json AdsReport(Engine& engine);

}  // namespace kelp
