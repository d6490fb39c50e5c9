#include "game/flow/sound_manager.h"

#include "engine/audio/audio_output.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/flow/game_settings.h"

namespace kelp {

void SoundManager::Awake() {
    Instance = this;
    musicAudio = gameObject().AddComponent<AudioSource>();
    musicAudio->music = true;
    musicAudio->loop = true;
    musicAudio->volume = 0.5f;
    soundFx = gameObject().AddComponent<AudioSource>();
}

void SoundManager::Start() {
    PlayMusic(musicsGame, musicsGameVolume);
}

void SoundManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

float SoundManager::MusicVolume() {
    return Instance ? Instance->musicAudio->volume : 0;
}
void SoundManager::SetMusicVolume(float v) {
    if (!Instance) return;
    Instance->musicAudio->volume = v;
    Audio().SetMusicVolume(v);
}
float SoundManager::SoundVolume() {
    return Instance ? Instance->soundFx->volume : 0;
}
void SoundManager::SetSoundVolume(float v) {
    if (Instance) Instance->soundFx->volume = v;
}

void SoundManager::PlaySfx(const AudioClipRef& clip) {
    if (Instance) Instance->PlaySound(clip, Instance->soundFx);
}
void SoundManager::PlaySfx(const AudioClipRef& clip, float volume) {
    if (Instance) Instance->PlaySound(clip, Instance->soundFx, volume);
}
void SoundManager::PlayMusic(const AudioClipRef& clip) {
    if (Instance) Instance->PlaySound(clip, Instance->musicAudio);
}
void SoundManager::PlayMusic(const AudioClipRef& clip, float volume) {
    if (Instance) Instance->PlaySound(clip, Instance->musicAudio, volume);
}

void SoundManager::PlayButtonSFX(int soundNum) {
    if (soundNum < 0 || soundNum >= static_cast<int>(soundButton.size())) {
        log::Error("Scene data error: PlayButtonSFX({}) but soundButton holds {} clips", soundNum,
                   soundButton.size());
        return;
    }
    PlaySound(soundButton[soundNum], soundFx);
}

void SoundManager::PlaySound(const AudioClipRef& clip, AudioSource* audioOut) {
    PlaySound(clip, audioOut, 1.0f);
}

void SoundManager::PlaySound(const AudioClipRef& clip, AudioSource* audioOut, float volume) {
    if (!clip || !audioOut) return;
    if (audioOut != musicAudio) {
        Audio().PlayOneShot(*clip, SoundVolume() * volume * GameSettings::Current().effectsVolume);
        return;
    }
    // The music channel keeps its own volume; the argument is not applied.
    audioOut->clip = clip;
    audioOut->Play();
    ApplyUserVolumes();
}

void SoundManager::ApplyUserVolumes() {
    if (Instance)
        Audio().SetMusicVolume(Instance->musicAudio->volume * GameSettings::Current().musicVolume);
}

void SoundManager::Register(Registry& r) {
    r.Register<SoundManager>("SoundManager")
        .field("musicsGame", &SoundManager::musicsGame)
        .field("musicsGameVolume", &SoundManager::musicsGameVolume)
        .field("soundClick", &SoundManager::soundClick)
        .field("soundButton", &SoundManager::soundButton)
        .field("soundGamefinish", &SoundManager::soundGamefinish)
        .field("soundGameover", &SoundManager::soundGameover);
}

}  // namespace kelp
