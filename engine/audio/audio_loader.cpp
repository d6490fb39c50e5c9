/*
 * Turns a clip name into 16-bit samples: the name is checked, a file for it is looked up and read,
 * its text is parsed as an effect or a music piece, and the result is rendered to doubles and then
 * converted to PCM. LoadAudioClip creates the clip with its name before the first check, so each
 * failure logs an error and returns that clip without samples, never null. InstallAudioLoader
 * hands the same function to the engine's asset library.
 */
#include "engine/audio/audio_loader.h"

#include <algorithm>
#include <filesystem>

#include "engine/audio/music_file.h"
#include "engine/audio/sound_file.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/text_file.h"

namespace kelp {

namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The name becomes part of a path, so slashes and dots are refused: "../x" fails at its first
// character. Only 1 to 64 ASCII letters, digits, - and _ pass, whatever the locale.
bool ValidClipName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// The file's text; false with a message when it cannot be read.
bool ReadText(const std::filesystem::path& path, std::string& text, std::string& error) {
    TextFile file = ReadTextFile(path.string(), {kMaxFileBytes, true});
    if (!file.ok()) {
        error = file.reason;  // the caller names the file
        return false;
    }
    text = std::move(file.text);
    // A zero byte can sit inside a std::string, so the text is searched for one before it reaches
    // the parsers.
    if (text.find('\0') != std::string::npos) {
        error = "is not a text file";
        return false;
    }
    return true;
}

}  // namespace

AudioClipRef LoadAudioClip(const std::string& contentDir, const std::string& name) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    if (!ValidClipName(name)) {
        log::Error("audio clip '{}': not a clip name (letters, digits, - and _); it stays silent",
                   name);
        return clip;
    }
    namespace fs = std::filesystem;
    const fs::path root(contentDir);
    const std::string soundRel = "sounds/" + name + ".sfx";
    const std::string musicRel = "music/" + name + ".music";
    // With an error code the lookups return false instead of throwing, so a path that cannot be
    // examined counts as missing. An effect wins when both files exist.
    std::error_code ec;
    const bool isSound = fs::is_regular_file(root / soundRel, ec);
    const bool isMusic = !isSound && fs::is_regular_file(root / musicRel, ec);
    if (!isSound && !isMusic) {
        log::Error("audio clip '{}': neither {} nor {} exists in {}; it stays silent", name,
                   soundRel, musicRel, contentDir);
        return clip;
    }
    const std::string rel = isSound ? soundRel : musicRel;
    std::string text, error;
    if (!ReadText(root / rel, text, error)) {
        log::Error("audio clip '{}': {} {}; it stays silent", name, rel, error);
        return clip;
    }

    std::vector<double> mix;
    if (isSound) {
        synth::Sound sound;
        if (!synth::ParseSound(text, sound, error)) {
            log::Error("audio clip '{}': {} {}; it stays silent", name, rel, error);
            return clip;
        }
        mix = synth::RenderSound(sound);
        clip->seamless = sound.loop;
    } else {
        synth::Music music;
        if (!synth::ParseMusic(text, music, error)) {
            log::Error("audio clip '{}': {} {}; it stays silent", name, rel, error);
            return clip;
        }
        mix = synth::RenderMusic(music);
        clip->seamless = true;
    }
    std::size_t clipped = 0;
    clip->samples = std::make_shared<const std::vector<std::int16_t>>(synth::ToPcm(mix, &clipped));
    clip->sampleRate = synth::kSampleRate;
    if (clipped > 0)
        log::Warn(
            "audio clip '{}': {} of {} samples are too loud and were clipped; lower the volumes in "
            "{}",
            name, clipped, mix.size(), rel);
    return clip;
}

// The lambda keeps its own copy of contentDir, since it can run after this call has returned.
void InstallAudioLoader(Engine& engine, const std::string& contentDir) {
    engine.assets().SetLoader<AudioClip>(
        [contentDir](const std::string& name) { return LoadAudioClip(contentDir, name); });
}

}  // namespace kelp
