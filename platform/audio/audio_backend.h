// What the audio service hands its backends. The service keeps every voice's play state and clock, the
// same for all backends, so a headless run hears nothing but keeps the times a real run would have; a
// backend only makes (or records) the sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/math/vector.h"
#include "platform/runtime/ref.h"

namespace pf {

class AudioSource;
class AudioListener;

enum class AudioVoiceKind {
    Source,         // a source's own clip
    SourceOneShot,  // playOneShot on a source: follows the source, never loops
    PointOneShot,   // playClipAtPoint: 3-D, no scene object
    OneShot2D,      // GUI sounds: not placed, heard through a paused listener too
};

// One playing sound as of the end of the current frame.
struct AudioVoice {
    uint64_t id = 0;
    AudioVoiceKind kind = AudioVoiceKind::Source;
    std::shared_ptr<AudioClip> clip;
    Ref<AudioSource> source;  // null for point and 2-D one-shots
    Vec3 position;            // world, metres
    float volume = 1;         // 0..1, mute and the one-shot scale applied; master volume not
    float pitch = 1;          // playback rate, >= 0
    float spatialBlend = 0;   // 0 plain 2-D .. 1 fully 3-D
    float minDistance = 1;    // metres: full volume inside, inverse roll-off beyond
    float maxDistance = 500;  // metres: a 3-D voice beyond it is silent
    bool loop = false;
    double time = 0;        // seconds into the clip
    uint32_t restarts = 0;  // bumped by play() and seeks: a backend re-syncs its play offset
    // Paused, on a disabled source, at pitch 0 or held by a paused listener: silent, time stands still.
    bool suspended = false;
    float attenuation = 1;  // 0..1 from distance and spatial blend
    // Something would be heard: not suspended, volume, attenuation and master volume above 0. A backend may
    // give the rest no real voice.
    bool audible = false;
};

struct AudioListenerPose {
    Ref<AudioListener> listener;  // null when the scene has none: heard from the origin
    Vec3 position;                // world, metres
    Vec3 forward = Vec3::forward();
    Vec3 up = Vec3::up();
};

enum class AudioEvent { Play, OneShot, PointOneShot, OneShot2D, Stop, End, Pause, UnPause };
const char* audioEventName(AudioEvent e);

// A request as it happened, for recording backends (and the tests that read them).
struct AudioRecord {
    AudioEvent event = AudioEvent::Play;
    uint64_t voice = 0;
    std::string clip;         // clip name
    Ref<AudioSource> source;  // null for point and 2-D one-shots
    std::string object;       // the source's object name, empty without a source
    Vec3 position;            // world, metres, when the request was made
    float volume = 1;         // 0..1 after clamping
    float pitch = 1;
    uint64_t frame = 0;  // the world's frame count at the request
};

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    // Each request as it happens, in order.
    virtual void event(const AudioRecord&) {}
    // Once a frame, at its end: the listener, the master volume (0..1) and every live voice, times already
    // advanced. A voice missing from the list has ended.
    virtual void update(const AudioListenerPose& listener, float masterVolume,
                        const std::vector<AudioVoice>& voices) = 0;
};

// Distance factor of a voice: 1 inside minDistance, minDistance / distance beyond it for a fully 3-D voice,
// blended toward 1 as the voice gets more 2-D; 0 beyond maxDistance unless the voice is plain 2-D.
float audioAttenuation(float distance, float minDistance, float maxDistance, float spatialBlend);

}  // namespace pf
