#pragma once
// Turns clip names into samples. A clip named N is content/sounds/N.sfx (an effect) or else
// content/music/N.music (a music loop), synthesised when first asked for. A missing or broken
// file logs one error naming the file and line, and gives a silent clip of that name, so the
// game goes on without that sound.
#include <string>

#include "engine/audio/audio_clip.h"

namespace kelp {

class Engine;

/// The clip named `name` from `contentDir`: always a clip, silent when it could not be made.
AudioClipRef LoadAudioClip(const std::string& contentDir, const std::string& name);

/// Has the engine's asset library load audio clips from `contentDir` (each once).
void InstallAudioLoader(Engine& engine, const std::string& contentDir);

}  // namespace kelp
