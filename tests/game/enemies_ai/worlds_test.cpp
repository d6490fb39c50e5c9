// The three worlds as the game loads them: each level's map, title, timer and music, and the
// finish panel's Next that walks a world level by level and stops at its last.
#include <gtest/gtest.h>

#include "tests/game/game_test_support.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/data/tiled_scene.h"
#include "engine/render/sprite_renderer.h"
#include "game/flow/game_manager.h"
#include "game/flow/global_value.h"
#include "game/flow/level_manager.h"
#include "game/flow/menu_manager.h"
#include "game/flow/sound_manager.h"
#include "game/game_level_bindings.h"

namespace kelp {
namespace {

class WorldsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string err;
        engine = testing::StartContentGame(audio, 5, err);
        ASSERT_NE(engine, nullptr) << err;
        InstallTiledScenes(*engine, GameLevelBindings());
    }
    void TearDown() override { engine.reset(); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame({});
    }
    static std::string LevelName(int world, int level) {
        return "level-" + std::to_string(world) + "-" + std::to_string(level);
    }

    SilentAudio* audio = nullptr;
    std::unique_ptr<Engine> engine;
};

struct WorldCase {
    int world;
    const char* music;
};

TEST_F(WorldsTest, NextWalksEachWorldLevelByLevelAndStopsAtItsLast) {
    const WorldCase worlds[] = {{1, "level"}, {2, "reef"}, {3, "cliffs"}};
    for (const WorldCase& w : worlds) {
        GlobalValue::Of(*engine).worldPlaying = w.world;
        GlobalValue::Of(*engine).levelPlaying = 1;
        ASSERT_TRUE(engine->LoadSceneNow(LevelName(w.world, 1)));
        for (int level = 1;; ++level) {
            const std::string name = LevelName(w.world, level);
            SCOPED_TRACE(name);
            ASSERT_EQ(engine->currentScene().name, name);
            EXPECT_EQ(GlobalValue::Of(*engine).levelPlaying, level);
            Run(130);  // through the start screen into play
            GameManager* gm = GameManager::Instance(*engine);
            LevelManager* lm = LevelManager::Instance(*engine);
            ASSERT_NE(gm, nullptr);
            ASSERT_NE(lm, nullptr);
            ASSERT_EQ(gm->State, GameManager::GameState::Playing);
            // Title, timer and the world's music.
            EXPECT_EQ(
                lm->LevelName.rfind(
                    "World " + std::to_string(w.world) + "-" + std::to_string(level) + " ", 0),
                0u)
                << lm->LevelName;
            EXPECT_GE(lm->timer, 300);
            ASSERT_NE(SoundManager::Instance(*engine), nullptr);
            ASSERT_NE(SoundManager::Instance(*engine)->musicsGame, nullptr);
            EXPECT_EQ(SoundManager::Instance(*engine)->musicsGame->name, w.music);
            // Every picture of the level (tiles, backdrop, decoration, enemies) is drawn.
            for (GameObject* o : engine->AllObjects()) {
                for (SpriteRenderer* r : o->GetComponents<SpriteRenderer>()) {
                    if (r->sprite) {
                        EXPECT_FALSE(r->sprite->placeholder) << o->name << ": " << r->sprite->name;
                    }
                }
            }
            // 150 to 400 tiles wide.
            std::ifstream in(std::string(KELP_CONTENT_DIR) + "/levels/" + name + ".tmj");
            const int width = nlohmann::json::parse(in).value("width", 0);
            EXPECT_GE(width, 150);
            EXPECT_LE(width, 400);

            gm->GameFinish();
            Run(150);  // the finish panel opens two seconds after the finish
            GameObject* next = engine->Find("Menus")->FindChild("GameFinish/Panel/Buttons/Next");
            ASSERT_NE(next, nullptr);
            if (lm->isLastLevelOfWorld) {
                EXPECT_FALSE(next->activeSelf()) << "no Next after the last level of a world";
                EXPECT_EQ(level, 4);
                break;
            }
            EXPECT_TRUE(next->activeSelf());
            EXPECT_EQ(lm->nextLevelName, LevelName(w.world, level + 1));
            if (!engine->scenes().Find(lm->nextLevelName)) {
                // The boss levels of Worlds 2 and 3 are built apart; the walk ends short of them.
                EXPECT_EQ(level + 1, 4) << lm->nextLevelName << " is not listed";
                break;
            }
            MenuManager::Instance(*engine)->NextLevel();
            for (int i = 0; i < 10 && engine->currentScene().name == name; ++i) Run(1);
        }
    }
    EXPECT_EQ(testing::CapturedErrorCount(), 0) << testing::CapturedErrors();
}

TEST_F(WorldsTest, AnyLevelPlaysWithoutItsWorldOpen) {
    // A level loaded by name (as `kelp-game --scene` does) plays even though nothing in the
    // store has opened or bought its world.
    for (const char* name : {"level-2-2", "level-3-1"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(engine->LoadSceneNow(name));
        Run(130);
        ASSERT_NE(GameManager::Instance(*engine), nullptr);
        EXPECT_EQ(GameManager::Instance(*engine)->State, GameManager::GameState::Playing);
    }
    EXPECT_EQ(testing::CapturedErrorCount(), 0) << testing::CapturedErrors();
}

}  // namespace
}  // namespace kelp
