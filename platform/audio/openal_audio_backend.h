// Real sound through OpenAL: 3-D voices placed at their sources and heard from the listener's pose, with
// pitch, gain, looping and an inverse roll-off clamped between minDistance and maxDistance (scaled by the
// spatial blend). Clips are uploaded to buffers on first use.
//
// Silent voices (suspended, volume 0, beyond maxDistance) hold no OpenAL source: a city has far more
// looping sources than a device has voices. When more voices are audible than `maxSources`, the loudest
// keep theirs. A voice that gets a source starts at its service-kept time, so it joins in step.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_backend.h"

namespace pf {

struct OpenALOptions {
    // A loopback device mixes only when render() asks (tests, capture); no sound card needed.
    bool loopback = false;
    int loopbackFrequency = 44100;  // Hz, stereo float output
    std::string device;             // empty: the default playback device
    int maxSources = 64;
};

class OpenALAudioBackend : public AudioBackend {
  public:
    // Null with `error` set when no device or context opens.
    static std::unique_ptr<OpenALAudioBackend> open(const OpenALOptions& options, std::string& error);
    ~OpenALAudioBackend() override;
    OpenALAudioBackend(const OpenALAudioBackend&) = delete;
    OpenALAudioBackend& operator=(const OpenALAudioBackend&) = delete;

    const char* name() const override { return "openal"; }
    void event(const AudioRecord& r) override;
    void update(const AudioListenerPose& listener, float masterVolume,
                const std::vector<AudioVoice>& voices) override;

    // OpenAL sources held by voices now, and clip buffers uploaded.
    int liveSources() const { return static_cast<int>(bindings_.size()); }
    int uploadedBuffers() const { return static_cast<int>(buffers_.size()); }
    // Whether the voice holds an OpenAL source that is playing.
    bool isVoiceRendering(uint64_t voice) const;
    bool isLoopback() const { return loopback_; }
    int loopbackFrequency() const { return frequency_; }
    // Loopback devices only: mixes `frames` stereo frames (2 × frames floats) into `out`.
    bool render(float* out, int frames);

    struct Device;

  private:
    struct Binding {
        unsigned source = 0;
        uint64_t clipSerial = 0;
        uint32_t restarts = 0;
    };
    struct Buffer {
        std::weak_ptr<AudioClip> clip;
        unsigned buffer = 0;
    };
    explicit OpenALAudioBackend(std::unique_ptr<Device> d);
    void makeCurrent() const;
    unsigned bufferFor(const std::shared_ptr<AudioClip>& clip);
    void release(uint64_t voice);
    void place(unsigned source, const AudioVoice& v);
    void purgeBuffers();

    std::unique_ptr<Device> device_;
    bool loopback_ = false;
    int frequency_ = 0;
    int maxSources_ = 64;
    bool spatializeExt_ = false;
    std::unordered_map<uint64_t, Binding> bindings_;  // by voice id
    std::unordered_map<uint64_t, Buffer> buffers_;    // by clip serial
    std::vector<unsigned> freeSources_;
    int generatedSources_ = 0;
};

}  // namespace pf
