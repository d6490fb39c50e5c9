/*
 * Switches all game sound between silent and full and keeps an icon in step. The audio output's
 * master volume is the switch's only state: Start draws the icon from it, and TurnSound reads it
 * to pick the direction.
 */
#include "game/menus/main_menu_start_menu.h"

#include "engine/audio/audio_output.h"
#include "engine/ui/widgets.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void MainMenu_StartMenu::Start() {
    if (soundImage) soundImage->sprite = Audio(engine()).masterVolume() == 0 ? soundOff : soundOn;
    soundManager = SoundManager::Instance(engine());
}

void MainMenu_StartMenu::TurnSound() {
    AudioOutput& audio = Audio(engine());
    // Only exactly 0 counts as off: at 0.4 a press mutes, and the next press gives 1, not 0.4.
    const bool off = audio.masterVolume() == 0;
    audio.SetMasterVolume(off ? 1.0f : 0.0f);
    if (soundImage) soundImage->sprite = off ? soundOn : soundOff;
    // Comes after the volume change, so the click is asked for at the new volume.
    if (soundManager) SoundManager::PlaySfx(engine(), soundManager->soundClick);
}

void MainMenu_StartMenu::Register(Registry& r) {
    r.Register<MainMenu_StartMenu>("MainMenu_StartMenu")
        .field("soundImage", &MainMenu_StartMenu::soundImage)
        .field("soundOn", &MainMenu_StartMenu::soundOn)
        .field("soundOff", &MainMenu_StartMenu::soundOff)
        .op("TurnSound", &MainMenu_StartMenu::TurnSound);
}

}  // namespace kelp
