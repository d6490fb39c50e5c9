#pragma once
// The texts of the level's panels: the start screen, the HUD, the game-over panel with its
// lives count-down, and the finish panel that tallies the time left into score.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIText;

class Menu_StartScreen : public Component {
  public:
    Ref<UIText> levelName;
    Ref<UIText> lives;
    void Start() override;
    static void Register(Registry& r);
};

class Menu_GUI : public Component {
  public:
    Ref<UIText> scoreText, liveText, bulletText, coinText, timerText;
    void Update() override;
    static void Register(Registry& r);
};

class Menu_Gameover : public Component {
  public:
    Ref<UIText> liveText;
    Ref<GameObject> Next;
    Ref<GameObject> StartOver;
    Ref<GameObject> Buttons;
    int lives = 0;

    void Awake() override;
    void OnEnable() override;
    Routine CountDown();
    static void Register(Registry& r);
};

class Menu_Gamefinish : public Component {
  public:
    Ref<UIText> scoreText;
    Ref<UIText> timerText;
    Ref<GameObject> Buttons;
    Ref<GameObject> Next;
    AudioClipRef soundCouting;
    float soundCoutingVolume = 0.5f;
    float countingSpeed = 0.5f;
    int score = 0;
    int timer = 0;

    void Awake() override;
    void Start() override;
    Routine Tally(float step);
    static void Register(Registry& r);
};

/// Whether the next level of the world being played is open already: the level after this
/// one is below or at the world's highest playable level ("WorldUnlocked" + world).
bool NextLevelIsOpen(Engine& engine);

}  // namespace kelp
