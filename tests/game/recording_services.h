#pragma once
// Hosted services that only record what the game asks of them, for tests that check the calls.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "game/flow/game_context.h"

namespace kelp::testing {

class RecordingRecord final : public ProgressRecord {
  public:
    std::string_view kind() const override { return "recording"; }
    void Save(std::vector<RecordItem> items) override { saves.push_back(std::move(items)); }
    std::vector<std::vector<RecordItem>> saves;
};

class RecordingAds final : public AdService {
  public:
    std::string_view kind() const override { return "recording"; }
    void CountFinishedPlay() override { ++finishedPlays; }
    int finishedPlays = 0;
};

struct RecordingServices {
    std::shared_ptr<RecordingRecord> record = std::make_shared<RecordingRecord>();
    std::shared_ptr<RecordingAds> ads = std::make_shared<RecordingAds>();

    /// Puts the recorders in the engine's record and ad slots.
    void InstallInto(Engine& engine) const {
        Services(engine).record = record;
        Services(engine).ads = ads;
    }
};

}  // namespace kelp::testing
