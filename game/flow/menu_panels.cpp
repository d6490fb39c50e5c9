/*
 * Fills the panels' texts from the LevelManager, the GameManager and the saved progress, and
 * decides which buttons each end panel offers. The HUD reads its values anew on each update,
 * whereas the start screen and the finish panel read theirs once in Start, and the game-over panel
 * whenever it is enabled. Both end panels hold their buttons back until a routine has finished its
 * count. Managers and widgets that are absent are skipped, so a panel can run with part of its
 * texts unset.
 */
#include "game/flow/menu_panels.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/render/animator.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/widgets.h"
#include "game/flow/game_manager.h"
#include "game/flow/global_value.h"
#include "game/flow/level_manager.h"
#include "game/flow/sound_manager.h"

namespace kelp {
namespace {

void SetText(const Ref<UIText>& t, std::string text) {
    if (UIText* w = t.get()) w->text = std::move(text);
}

void Show(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->SetActive(on);
}

bool LastLevelOfWorld(Engine& engine) {
    LevelManager* level = LevelManager::Instance(engine);
    return level && level->isLastLevelOfWorld;
}

}  // namespace

// The unlocked level is stored per world, and a world with no entry counts as 0. In level 3, a
// stored 4 opens the next level, while a stored 3 does not.
bool NextLevelIsOpen(Engine& engine) {
    const GlobalValue& values = GlobalValue::Of(engine);
    int highest = LocalStore(engine).GetInt(
        GlobalValue::Key(GlobalValue::WorldUnlocked, values.worldPlaying), 0);
    return values.levelPlaying < highest;
}

void Menu_StartScreen::Start() {
    if (LevelManager::Instance(engine()))
        SetText(levelName, LevelManager::Instance(engine())->LevelName);
    if (GameManager::Instance(engine()))
        SetText(lives, fmt::format("x{}", GameManager::Instance(engine())->SavedLives()));
}

void Menu_GUI::Update() {
    GameManager* gm = GameManager::Instance(engine());
    // Without a GameManager the whole HUD keeps its old texts, the timer included.
    if (!gm) return;
    // The widths are minimums filled with zeros: 350 points show as "0000350" and 7 coins as "07",
    // and larger numbers are not cut.
    SetText(scoreText, fmt::format("{:07}", gm->Point));
    SetText(coinText, fmt::format("{:02}", gm->Coin));
    if (LevelManager::Instance(engine()))
        SetText(timerText, fmt::format("{:03}", LevelManager::Instance(engine())->currentTimer));
    SetText(bulletText, std::to_string(gm->Bullet));
    SetText(liveText, fmt::format("x{}", gm->SavedLives()));
}

void Menu_Gameover::Awake() {
    if (LastLevelOfWorld(engine())) Show(Next, false);
}

// Prepares the panel afresh each time it is shown, since a level can be lost more than once
// without a scene change.
void Menu_Gameover::OnEnable() {
    Show(Buttons, false);
    GameManager* gm = GameManager::Instance(engine());
    // The condition covers both tests before the "?": no GameManager or isNoLives gives 0,
    // otherwise the saved lives count.
    lives = !gm || gm->isNoLives ? 0 : gm->SavedLives();
    if (!LastLevelOfWorld(engine())) Show(Next, NextLevelIsOpen(engine()));
    // Shows one life more than is left, so that CountDown can visibly take it away: with 2 left
    // the text goes from "03" to "02".
    SetText(liveText, fmt::format("{:02}", lives + 1));
    StartRoutine(CountDown());
}

Routine Menu_Gameover::CountDown() {
    co_await WaitSeconds{1};
    SetText(liveText, fmt::format("{:02}", lives));
    if (UIText* t = liveText.get())
        if (auto* a = t->gameObject().GetComponent<Animator>()) a->SetTrigger("live");
    // Exactly one of the two is switched on: StartOver when no life is left, Buttons otherwise.
    Show(StartOver, lives <= 0);
    Show(Buttons, lives > 0);
}

void Menu_Gamefinish::Awake() {
    Show(Buttons, false);
    if (LastLevelOfWorld(engine())) Show(Next, false);
}

// Copies points and time into the panel's own fields, so the tally changes what is displayed and
// not the managers' values.
void Menu_Gamefinish::Start() {
    if (GameManager::Instance(engine())) score = GameManager::Instance(engine())->Point;
    if (LevelManager::Instance(engine())) timer = LevelManager::Instance(engine())->currentTimer;
    StartRoutine(Tally(countingSpeed * engine().time().deltaTime));
}

// Moves one unit of time into the score per step. With timer 2 and score 100 it shows 1 and 101,
// then 0 and 102, and the third wait ends with the buttons. A timer of 0 goes to the buttons after
// the first wait without setting a text.
Routine Menu_Gamefinish::Tally(float step) {
    for (;;) {
        co_await WaitSeconds{step};
        if (timer - 1 < 0) {
            Show(Buttons, true);
            co_return;
        }
        timer -= 1;
        score += 1;
        SetText(timerText, fmt::format("{:03}", timer));
        SetText(scoreText, fmt::format("{:07}", score));
        SoundManager::PlaySfx(engine(), soundCouting, soundCoutingVolume);
        // Taken again from the latest frame time, so the pace follows the frame rate: at a
        // countingSpeed of 0.5 and frames of 0.02 seconds, the wait is 0.01 seconds.
        step = countingSpeed * engine().time().deltaTime;
    }
}

void Menu_StartScreen::Register(Registry& r) {
    r.Register<Menu_StartScreen>("Menu_StartScreen")
        .field("levelName", &Menu_StartScreen::levelName)
        .field("lives", &Menu_StartScreen::lives);
}

void Menu_GUI::Register(Registry& r) {
    r.Register<Menu_GUI>("Menu_GUI")
        .field("scoreText", &Menu_GUI::scoreText)
        .field("liveText", &Menu_GUI::liveText)
        .field("bulletText", &Menu_GUI::bulletText)
        .field("coinText", &Menu_GUI::coinText)
        .field("timerText", &Menu_GUI::timerText);
}

void Menu_Gameover::Register(Registry& r) {
    r.Register<Menu_Gameover>("Menu_Gameover")
        .field("liveText", &Menu_Gameover::liveText)
        .field("Next", &Menu_Gameover::Next)
        .field("StartOver", &Menu_Gameover::StartOver)
        .field("Buttons", &Menu_Gameover::Buttons);
}

// score and timer are left out, being working values of the tally and not settings.
void Menu_Gamefinish::Register(Registry& r) {
    r.Register<Menu_Gamefinish>("Menu_Gamefinish")
        .field("scoreText", &Menu_Gamefinish::scoreText)
        .field("timerText", &Menu_Gamefinish::timerText)
        .field("Buttons", &Menu_Gamefinish::Buttons)
        .field("Next", &Menu_Gamefinish::Next)
        .field("soundCouting", &Menu_Gamefinish::soundCouting)
        .field("soundCoutingVolume", &Menu_Gamefinish::soundCoutingVolume)
        .field("countingSpeed", &Menu_Gamefinish::countingSpeed);
}

}  // namespace kelp
