/*
 * Passes the registry on to AudioSource, which registers its own fields.
 */
#include "engine/audio/audio_types.h"

#include "engine/audio/audio_source.h"

namespace kelp {

void RegisterAudioTypes(Registry& r) {
    AudioSource::Register(r);
}

}  // namespace kelp
