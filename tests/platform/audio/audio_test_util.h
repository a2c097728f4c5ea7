// Shared helpers of the audio tests: a world on the null backend and clips of exact lengths.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/null_audio_backend.h"

namespace pf::audiotest {

// 8 kHz keeps clips small and their lengths exact in binary (frames of 0.25 s add up exactly).
constexpr int kRate = 8000;

inline std::shared_ptr<AudioClip> tone(const std::string& name, double seconds, int channels = 1,
                                       float hz = 440, int rate = kRate) {
    const size_t frames = static_cast<size_t>(std::lround(seconds * rate));
    std::vector<float> data(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[f * channels + c] = 0.5f * std::sin(2 * 3.14159265f * hz * static_cast<float>(f) / rate);
    return AudioClip::create(name, std::move(data), channels, rate);
}

struct NullAudioWorld {
    World world;
    AudioSystem* audio;
    NullAudioBackend* backend;
    NullAudioWorld() {
        audio = &AudioSystem::install(world, "null");
        backend = dynamic_cast<NullAudioBackend*>(&audio->backend());
    }
    void frames(int n, float dt = 0.25f) {
        for (int i = 0; i < n; ++i) world.frame(dt);
    }
    AudioSource& source(const std::string& name, const std::shared_ptr<AudioClip>& clip, Vec3 at = {}) {
        Object* o = world.createObject(name);
        o->transform().setPosition(at);
        auto* s = o->addComponent<AudioSource>();
        s->clip.ptr = clip;
        return *s;
    }
    // The voice handed to the backend at the last frame end for this source's own clip (null if none).
    const AudioVoice* voiceOf(const AudioSource& s, AudioVoiceKind kind = AudioVoiceKind::Source) const {
        for (const AudioVoice& v : backend->voices())
            if (v.kind == kind && v.source.get() == &s) return &v;
        return nullptr;
    }
};

}  // namespace pf::audiotest
