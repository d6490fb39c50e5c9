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

struct RecordingServices {
    std::shared_ptr<RecordingRecord> record = std::make_shared<RecordingRecord>();

    /// Puts the recorder in the engine's record slot.
    void InstallInto(Engine& engine) const { Services(engine).record = record; }
};

}  // namespace kelp::testing
