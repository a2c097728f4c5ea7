// Makes the 3-D audio sources of a car at run time, each on its own child object of the owner.
#pragma once

#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/object.h"

namespace pf {
class AudioSource;
}

namespace city {

class KelvoCreateAudioSource : public pf::Component {
    PF_COMPONENT(KelvoCreateAudioSource)
  public:
    static void reflect(pf::TypeBuilder<KelvoCreateAudioSource>&) {}

    // A child of `owner` named `name` at its position and rotation, with a fully 3-D source (minDistance in
    // metres, volume 0..1). With `removeAfterFinishing` the object goes after the clip's length, at once
    // without a clip.
    static pf::AudioSource* NewAudioSource(pf::Object& owner, const std::string& name, float minDistance,
                                           float volume, const pf::AudioClipRef& clip, bool loop,
                                           bool playNow, bool removeAfterFinishing);
};

}  // namespace city
