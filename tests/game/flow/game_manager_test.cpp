/*
 * Steps a level through its whole flow, from loading and the start screen through play to a
 * time-out, death, finish, pause or reload. The tests build on FlowTest: they put values into the
 * store or GlobalValue before the load, run frames at 60 to the second, and call the managers
 * directly. GameManager holds the state and the earnings, LevelManager the timer, and MenuManager
 * the panels. What happened is then read back from these, from the store, the captured log and the
 * sounds played. Order matters, because equipment and saved values must be in place before the
 * scene is built, while fields of a manager can be set only after it.
 */
#include <gtest/gtest.h>

#include "engine/render/animator.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/widgets.h"
#include "flow_fixture.h"
#include "game/accounts/auth_manager.h"
#include "game/ads/interstitial_ads_button.h"
#include "game/flow/menu_manager.h"
#include "game/movement/range_attack.h"
#include "game/objects/floating_text.h"

namespace kelp::testing {
namespace {

using State = GameManager::GameState;

TEST_F(FlowTest, FreshStoreStartsWithTheLevelDefaultsAndCreatesNoKeys) {
    Load();
    Run(1);
    EXPECT_EQ(gm().Coin, 0);
    EXPECT_EQ(gm().Bullet, 10);
    EXPECT_EQ(gm().Point, 0);
    EXPECT_EQ(gm().SavedLives(), 10);
    // The numbers above are defaults given for absent keys. Merely starting a level must not write
    // them, or a fresh store could no longer be told from a used one.
    for (const char* k : {"Lives", "Coins", "Points", "Bullets"})
        EXPECT_FALSE(store().HasKey(k)) << k;
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(FlowTest, TheEquippedCharacterReplacesThePlaceholder) {
    Load();
    // No frame has run yet, so these lines show that the equipment is chosen during the load
    // itself.
    EXPECT_TRUE(Logged("Equipped Character: 1"));
    EXPECT_TRUE(Logged("Equipped Weapon: 1"));
    EXPECT_TRUE(Logged("Equipped Skill: 1"));
    Run(1);
    auto players = engine->FindObjectsOfType<Player>();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0], AsPlayer(gm().Player.get()));
    GameObject& character = players[0]->gameObject();
    EXPECT_EQ(character.name, "Character 1");
    EXPECT_EQ(gm().instantiatedCharacter.get(), &character);
    auto* weapon = character.FindChild("Melee Weapon")->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(weapon->sprite);
    EXPECT_EQ(weapon->sprite->name, "weapon-1");
    auto* slash = character.FindChild("slashFX")->GetComponent<Animator>();
    ASSERT_TRUE(slash->controller);
    EXPECT_EQ(slash->controller->name, "slash-1");
    ASSERT_TRUE(character.GetComponent<RangeAttack>()->Projectile);
    EXPECT_EQ(character.GetComponent<RangeAttack>()->Projectile->name, "skill-shot-1");
}

TEST_F(FlowTest, AnEquippedIdWithoutAnEntryIsALevelDataErrorAndFallsBackToIdOne) {
    store().SetInt("choosenCharacterID", 11);  // the lists hold ids 1 to 10
    store().SetInt("choosenSkillID", 0);
    Load();
    EXPECT_TRUE(Logged("Equipped Character: 11"));
    EXPECT_TRUE(Logged("equipped character id 11"));
    EXPECT_TRUE(Logged("equipped skill id 0"));
    // One error each for the character above the range and the skill below it. The weapon has no
    // stored id, which counts as 1 and is no error.
    EXPECT_EQ(ErrorCount(), 2);
    Run(1);
    EXPECT_EQ(player().gameObject().name, "Character 1");
}

TEST_F(FlowTest, StartScreenRunsTwoSecondsThenPlayBeginsAndThePlayerStandsAboveTheFirstCheckpoint) {
    Load();
    Run(5);
    // Five frames are about 0.083 s, short of the 0.1 s delay; the two more below make about 0.117
    // s and pass it.
    EXPECT_NEAR(player().transform().position().y, 0.0f, 1e-4) << "placed only after 0.1 s";
    Run(2);
    // Placed 3 units above the checkpoint in the routine phase; the move of the same frame
    // starts its fall.
    EXPECT_EQ(player().transform().position().x, 0);
    // The tolerance leaves room for the fall that has already begun.
    EXPECT_NEAR(player().transform().position().y, 3.0f, 0.05f);
    Run(113);
    // 5 + 2 + 113 = 120 frames have run, and the state still has to be Menu; the 121st frame
    // starts play. StartPlaying in the fixture runs 121 frames for the same reason.
    EXPECT_EQ(gm().State, State::Menu);
    EXPECT_EQ(
        MenuManager::Instance(*engine)->Startmenu->GetComponent<Animator>()->TriggerCount("play"),
        1);
    Run(1);
    EXPECT_EQ(gm().State, State::Playing);
    EXPECT_FALSE(MenuManager::Instance(*engine)->Startmenu->activeSelf());
    EXPECT_TRUE(MenuManager::Instance(*engine)->GUI->activeSelf());
}

TEST_F(FlowTest, TimeOutGoesThroughTheDeathPathToGameOver) {
    Load();
    // 7500 frames are 125 s: two for the start screen, 120 for the timer and three to spare, in
    // which nothing may happen a second time.
    Run(7500);
    EXPECT_EQ(gm().State, State::Dead);
    EXPECT_EQ(lm().currentTimer, 0);
    // An absent key counts as 10 lives, so the first death writes 9. With lives left, isNoLives
    // stays false and no reset is applied.
    EXPECT_EQ(store().GetInt("Lives", -1), 9);
    EXPECT_FALSE(gm().isNoLives);
    EXPECT_FALSE(player().isPlaying);
    EXPECT_EQ(player().Health, 0);
    EXPECT_EQ(audio->Count("hurry-up"), 1);
    EXPECT_EQ(audio->Count("time-up"), 1);
    EXPECT_EQ(audio->Count("game-over"), 1);
    EXPECT_EQ(audio->Count("death"), 1);
    EXPECT_EQ(engine->routines().RunningCount(&lm()), 0u) << "no step follows the time-out";
    EXPECT_TRUE(MenuManager::Instance(*engine)->Gameover->activeSelf());
    EXPECT_EQ(recordSaves(), 1);
    EXPECT_EQ(ErrorCount(), 0);
}

// The timer starts at 120, so it stands at 61 after 59 s and at 60 one second later, which is
// where the warning sounds. The last five seconds bring it to 55 and show that the warning belongs
// to that one step, not to every step from there down.
TEST_F(FlowTest, TheTimerCountsOneStepPerSecondAndSoundsTheHurryUpOnce) {
    StartPlaying();
    RunSeconds(1);
    EXPECT_EQ(lm().currentTimer, 119);
    RunSeconds(58);
    EXPECT_EQ(lm().currentTimer, 61);
    EXPECT_EQ(audio->Count("hurry-up"), 0);
    RunSeconds(1);
    EXPECT_EQ(lm().currentTimer, 60);
    EXPECT_EQ(audio->Count("hurry-up"), 1);
    RunSeconds(5);
    EXPECT_EQ(audio->Count("hurry-up"), 1);
}

// The name becomes the end of the test's name, so it has to be unique and made of letters, digits
// or underscores.
struct LastLifeCase {
    GameManager::ZeroLivesAction action;
    const char* name;
};

// FlowTest is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LastLifeTest : public FlowTest, public ::testing::WithParamInterface<LastLifeCase> {};

TEST_P(LastLifeTest, TheLastLifeAppliesTheLevelsReset) {
    // With one life stored, a single death brings the count to zero. The other keys hold values
    // that differ from both defaults and reset values, so a kept key can be told from one that was
    // reset.
    store().SetInt("Lives", 1);
    store().SetInt("Coins", 50);
    store().SetInt("KELPBucks", 7);
    store().SetInt("Points", 300);
    store().SetInt("Bullets", 2);
    store().SetInt("WorldUnlocked1", 3);
    store().SetInt("WorldUnlocked2", 2);
    store().SetInt("Character2", 1);
    Load();
    // Set after the load, because the field belongs to the scene's own manager, and before the
    // death that reads it.
    gm().zeroLiveAction = GetParam().action;
    Run(121);
    lm().KillPlayer();
    // No frame runs after the kill: the life is taken and the reset applied within the call.
    EXPECT_TRUE(gm().isNoLives);
    EXPECT_EQ(gm().State, State::Dead);
    if (GetParam().action == GameManager::ZeroLivesAction::ResetAllWorlds) {
        // This reset removes the keys, the bought character's included, instead of writing
        // defaults. SavedLives then gives 10 because nothing is stored.
        for (const char* k : {"Lives", "Coins", "KELPBucks", "Points", "Bullets", "WorldUnlocked1",
                              "WorldUnlocked2", "Character2"})
            EXPECT_FALSE(store().HasKey(k)) << k;
        EXPECT_EQ(gm().SavedLives(), 10);
    } else {
        // This reset writes its values: lives and bullets go back to 10 and points to 0, while
        // money and purchases stay. Only the highest opened world loses progress, here World 2
        // from 2 to 1, and World 1 keeps its 3.
        EXPECT_EQ(store().GetInt("Lives", -1), 10);
        EXPECT_EQ(store().GetInt("Bullets", -1), 10);
        EXPECT_EQ(store().GetInt("Points", -1), 0);
        EXPECT_EQ(store().GetInt("Coins", -1), 50);
        EXPECT_EQ(store().GetInt("KELPBucks", -1), 7);
        EXPECT_EQ(store().GetInt("Character2", -1), 1);
        EXPECT_EQ(store().GetInt("WorldUnlocked1", -1), 3) << "lower worlds keep their progress";
        EXPECT_EQ(store().GetInt("WorldUnlocked2", -1), 1) << "the highest world starts again";
    }
    EXPECT_EQ(recordSaves(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    BothActions, LastLifeTest,
    ::testing::Values(LastLifeCase{GameManager::ZeroLivesAction::ResetHighestWorlds, "highest"},
                      LastLifeCase{GameManager::ZeroLivesAction::ResetAllWorlds, "all"}),
    [](const auto& info) { return std::string(info.param.name); });

// GameOver takes a life on each call, even when the state is already Dead: 10 becomes 9 through
// the kill and 8 through the direct call. Code that can reach it twice for one death would charge
// twice.
TEST_F(FlowTest, ASecondGameOverCostsAnotherLife) {
    StartPlaying();
    lm().KillPlayer();
    gm().GameOver();
    EXPECT_EQ(store().GetInt("Lives", -1), 8);
}

// Describes the unlock counter of World 1 before and after two finishes of the same level.
struct UnlockCase {
    int stored;  // -1: key absent
    int levelPlaying;
    int afterFirst, afterSecond;  // -1: still absent
};

class UnlockTest : public FlowTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(UnlockTest, AFinishUnlocksTheNextLevelOnlyFromTheHighestOne) {
    const UnlockCase& c = GetParam();
    if (c.stored >= 0) store().SetInt("WorldUnlocked1", c.stored);
    // GlobalValue is reached through the engine, not the scene, so a value set here is still there
    // once the level has loaded.
    GlobalValue::Of(*engine).levelPlaying = c.levelPlaying;
    StartPlaying();
    gm().AddCoin(5);
    gm().AddPoint(120);
    gm().GameFinish();
    EXPECT_EQ(gm().State, State::Finish);
    EXPECT_FALSE(player().isPlaying);
    EXPECT_EQ(store().GetInt("WorldUnlocked1", -1), c.afterFirst);
    EXPECT_EQ(store().GetInt("Coins", -1), 5);
    EXPECT_EQ(store().GetInt("Points", -1), 120);
    EXPECT_EQ(store().GetInt("Bullets", -1), 10);
    // The level played is still 1, so in the first case the counter now stands at 2 and the second
    // finish no longer matches the highest level. Finishing one level again must not open further
    // ones.
    gm().GameFinish();
    EXPECT_EQ(store().GetInt("WorldUnlocked1", -1), c.afterSecond);
    int unlocks = 0;
    for (auto& l : log::Captured()) unlocks += l.text == "Unlock new level";
    // The log is counted over both finishes. The first case goes from 1 to 2 and logs once; in the
    // others the stored value, or its absence, is unchanged and nothing is logged.
    EXPECT_EQ(unlocks, c.afterFirst != c.stored ? 1 : 0);
    // Each finish adds one, whether or not it unlocked a level.
    EXPECT_EQ(store().GetInt("AdsCounter", -1), 2);
    // Record saves go one at a time: the second is sent once the first has its answer.
    Run(2);
    EXPECT_EQ(recordSaves(), 2);
    EXPECT_EQ(audio->Count("finish"), 2);
}

INSTANTIATE_TEST_SUITE_P(Levels, UnlockTest,
                         ::testing::Values(UnlockCase{1, 1, 2, 2},    // the highest level
                                           UnlockCase{3, 1, 3, 3},    // replaying a lower one
                                           UnlockCase{-1, 1, -1, -1}  // world never opened
                                           ));

TEST_F(FlowTest, TheFinishPanelFollowsTwoSecondsAfterTheFinish) {
    StartPlaying();
    gm().GameFinish();
    EXPECT_FALSE(MenuManager::Instance(*engine)->GUI->activeSelf());
    // The HUD goes at once but the panel waits: it is still closed after 119 frames and opens on
    // the 120th, two seconds after the finish.
    Run(119);
    EXPECT_FALSE(MenuManager::Instance(*engine)->GameFinish->activeSelf());
    Run(1);
    EXPECT_TRUE(MenuManager::Instance(*engine)->GameFinish->activeSelf());
}

TEST_F(FlowTest, PauseStopsTheTimerAndASecondPauseResumes) {
    StartPlaying();
    MenuManager::Instance(*engine)->Pause();
    EXPECT_EQ(engine->time().timeScale, 0);
    EXPECT_TRUE(MenuManager::Instance(*engine)->GamePause->activeSelf());
    EXPECT_FALSE(MenuManager::Instance(*engine)->GUI->activeSelf());
    // Frames still run during the pause; only scaled time stands still, so ten seconds of them
    // must not move the timer.
    RunSeconds(10);
    EXPECT_EQ(lm().currentTimer, 120);
    MenuManager::Instance(*engine)->Pause();
    EXPECT_EQ(engine->time().timeScale, 1);
    EXPECT_TRUE(MenuManager::Instance(*engine)->GUI->activeSelf());
    EXPECT_FALSE(MenuManager::Instance(*engine)->GamePause->activeSelf());
    // One second after resuming the timer has lost exactly one, so the paused seconds are not made
    // up for.
    RunSeconds(1);
    EXPECT_EQ(lm().currentTimer, 119);
    EXPECT_EQ(audio->Count("click"), 2);
}

TEST_F(FlowTest, TheAccountObjectSurvivesAReloadAndStaysTheOnlyOne) {
    Load();
    GameObject* account = engine->FindWithTag("Firebase");
    // A Ref turns empty when its object is destroyed, which a raw pointer cannot show. The two
    // Refs tell the object that survives the reload from the manager that does not.
    Ref<GameObject> kept(account);
    Ref<GameManager> oldManager(GameManager::Instance(*engine));
    Load();
    EXPECT_EQ(kept.get(), account);
    // The scene brings an account object with each load, so the second load must not leave two
    // behind.
    EXPECT_EQ(engine->FindAllWithTag("Firebase").size(), 1u);
    EXPECT_FALSE(oldManager) << "everything else is rebuilt";
    EXPECT_NE(GameManager::Instance(*engine), nullptr);
}

TEST_F(FlowTest, ALevelWithoutItsRequiredObjectsLogsLevelDataErrorsAndRunsOn) {
    engine->scenes().Add("bare", "../tests/game/flow/fixtures/bare.json");
    Load("bare");
    // Three seconds take the level past its two-second start screen, so the state below shows that
    // the missing objects did not keep play from starting.
    RunSeconds(3);
    EXPECT_TRUE(Logged("no object tagged \"Firebase\""));
    EXPECT_TRUE(Logged("no object tagged \"Interstitial Ads\""));
    EXPECT_TRUE(Logged("no checkpoint"));
    EXPECT_EQ(gm().State, State::Playing);
    gm().GameFinish();  // no ads, no record: skipped, not a crash
    EXPECT_EQ(gm().State, State::Finish);
}

TEST_F(FlowTest, FloatingTextsGoUnderTheHudAtTheScreenPointOfTheWorldPosition) {
    StartPlaying();
    // Taking the camera's own position puts the text at the centre of the view, wherever the
    // camera has moved to by then. On a screen of 480 by 270 that is (240, 135).
    Vec3 cam = Camera::Main(*engine)->transform().position();
    gm().ShowFloatingText("+100", Vec2{cam.x, cam.y}, Color{1, 1, 1, 1});
    Run(1);
    auto texts = engine->FindObjectsOfType<FloatingText>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text(), "+100");
    EXPECT_EQ(texts[0]->floatingText->color, (Color{1, 1, 1, 1}));
    EXPECT_EQ(texts[0]->gameObject().parent(), &MenuManager::Instance(*engine)->gameObject());
    // The point where the camera looks is the middle of the screen.
    EXPECT_EQ(texts[0]->transform().localPosition, (Vec3{240, 135, 0}));
    RunSeconds(1.1);
    EXPECT_TRUE(engine->FindObjectsOfType<FloatingText>().empty()) << "the template removes itself";
}

}  // namespace
}  // namespace kelp::testing
