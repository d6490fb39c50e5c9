/*
 * Runs two audio sources on its own object, one looping for music and one for effects, and routes
 * the static calls to the instance signed in with the engine. Effects go out as one-shots, while
 * music replaces the source's clip and restarts it. The player's volumes from GameSettings are
 * multiplied in when a sound starts or ApplyUserVolumes runs, and are not stored in the sources.
 */
#include "game/flow/sound_manager.h"

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/flow/game_settings.h"

namespace kelp {

SoundManager* SoundManager::Instance(Engine& engine) {
    return engine.Instance<SoundManager>();
}

// Both sources are made here and not in Start, because the static volume calls use them unchecked
// as soon as an instance is signed in.
void SoundManager::Awake() {
    engine().SignIn(this);
    musicAudio = gameObject().AddComponent<AudioSource>();
    musicAudio->music = true;
    musicAudio->loop = true;
    musicAudio->volume = 0.5f;
    soundFx = gameObject().AddComponent<AudioSource>();
}

void SoundManager::Start() {
    PlayMusic(engine(), musicsGame, musicsGameVolume);
}

void SoundManager::OnDestroy() {
    engine().SignOut(this);
}

float SoundManager::MusicVolume(Engine& engine) {
    SoundManager* s = Instance(engine);
    return s ? s->musicAudio->volume : 0;
}
void SoundManager::SetMusicVolume(Engine& engine, float v) {
    SoundManager* s = Instance(engine);
    if (!s) return;
    s->musicAudio->volume = v;
    Audio(engine).SetMusicVolume(v);
}
float SoundManager::SoundVolume(Engine& engine) {
    SoundManager* s = Instance(engine);
    return s ? s->soundFx->volume : 0;
}
void SoundManager::SetSoundVolume(Engine& engine, float v) {
    if (SoundManager* s = Instance(engine)) s->soundFx->volume = v;
}

void SoundManager::PlaySfx(Engine& engine, const AudioClipRef& clip) {
    if (SoundManager* s = Instance(engine)) s->PlaySound(clip, s->soundFx);
}
void SoundManager::PlaySfx(Engine& engine, const AudioClipRef& clip, float volume) {
    if (SoundManager* s = Instance(engine)) s->PlaySound(clip, s->soundFx, volume);
}
void SoundManager::PlayMusic(Engine& engine, const AudioClipRef& clip) {
    if (SoundManager* s = Instance(engine)) s->PlaySound(clip, s->musicAudio);
}
void SoundManager::PlayMusic(Engine& engine, const AudioClipRef& clip, float volume) {
    if (SoundManager* s = Instance(engine)) s->PlaySound(clip, s->musicAudio, volume);
}

void SoundManager::PlayButtonSFX(int soundNum) {
    // The index comes from scene data, so a bad one is logged instead of reading past the end:
    // with 3 clips, 0 to 2 pass.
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
    // The source passed in only picks the branch: anything but musicAudio plays as an effect at
    // soundFx's volume. With a mix of 0.5, an argument of 0.8 and a player setting of 0.5, the
    // clip plays at 0.2.
    if (audioOut != musicAudio) {
        Audio(engine()).PlayOneShot(
            *clip, SoundVolume(engine()) * volume * GameSettings::Of(engine()).effectsVolume);
        return;
    }
    // The music channel keeps its own volume; the argument is not applied.
    audioOut->clip = clip;
    audioOut->Play();
    ApplyUserVolumes(engine());
}

// Only music is pushed to the output here, as PlaySound reads effectsVolume afresh for each
// effect. The initial mix of 0.5 with a player setting of 0.8 gives 0.4.
void SoundManager::ApplyUserVolumes(Engine& engine) {
    if (SoundManager* s = Instance(engine))
        Audio(engine).SetMusicVolume(s->musicAudio->volume * GameSettings::Of(engine).musicVolume);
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
