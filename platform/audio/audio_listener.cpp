/*
 * Enters a waking listener in its world's AudioSystem, installing that service if needed.
 */
#include "platform/audio/audio_listener.h"

#include "platform/audio/audio_system.h"

namespace pf {

void AudioListener::awake() {
    AudioSystem::install(world()).addListener(*this);
}

}  // namespace pf
