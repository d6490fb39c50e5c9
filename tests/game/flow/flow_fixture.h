#pragma once
// A level scene stepped headless, with a memory store and a silent audio output to inspect.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "game/flow/game_manager.h"
#include "game/flow/global_value.h"
#include "game/flow/level_manager.h"
#include "game/game_types.h"
#include "game/movement/player.h"
#include "tests/game/recording_services.h"

namespace kelp::testing {

class FlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterGameTypes();
        engine = std::make_unique<Engine>(KELP_CONTENT_DIR);
        auto a = std::make_unique<SilentAudio>();
        audio = a.get();
        SetAudio(*engine, std::move(a));
        services.InstallInto(*engine);
        std::string err;
        ASSERT_TRUE(engine->scenes().Load(KELP_CONTENT_DIR, err)) << err;
    }
    void TearDown() override { engine.reset(); }

    void Load(const std::string& scene = "flow-fixture") {
        ASSERT_TRUE(engine->LoadSceneNow(scene));
        services.SignInTo(*engine);  // the record is written for a signed-in player
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }
    void RunSeconds(double s) { Run(static_cast<int>(std::lround(s * 60))); }
    /// Loads the fixture and runs through the start screen into play.
    void StartPlaying() {
        Load();
        Run(121);  // the start screen's two seconds count from the first frame's Start
        ASSERT_EQ(gm().State, GameManager::GameState::Playing);
    }

    GameManager& gm() { return *GameManager::Instance(*engine); }
    LevelManager& lm() { return *LevelManager::Instance(*engine); }
    GlobalValue& values() { return GlobalValue::Of(*engine); }
    Player& player() { return *AsPlayer(gm().Player.get()); }
    KeyValueStore& store() { return LocalStore(*engine); }
    int recordSaves() const { return static_cast<int>(services.record->saves.size()); }
    int ErrorCount() const { return static_cast<int>(log::CapturedCounts()[2]); }
    bool Logged(const std::string& part) const {
        for (auto& l : log::Captured())
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<Engine> engine;
    RecordingServices services;
    SilentAudio* audio = nullptr;
};

}  // namespace kelp::testing
