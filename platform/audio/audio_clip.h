// Sound clips: decoded once to float samples, from a WAV or OGG file through libsndfile or from samples
// made in code. Scene fields name them as assets of kind "audioClip".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/asset_library.h"

namespace pf {

class AudioClip : public Asset {
  public:
    static constexpr const char* kKind = "audioClip";
    const char* kind() const override { return kKind; }

    // Decodes a whole file; null with `error` naming the file when it cannot be read. The clip is named after
    // the file's stem.
    static std::shared_ptr<AudioClip> load(const std::string& path, std::string& error);
    // Interleaved samples in -1..1; null (logged, naming the bad argument) when the channel count or
    // frequency is not positive or the samples do not split evenly into channels.
    static std::shared_ptr<AudioClip> create(std::string name, std::vector<float> interleaved, int channels,
                                             int frequency);

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }  // samples per second per channel
    // Samples per channel (sample frames).
    int samples() const { return channels_ > 0 ? static_cast<int>(data_.size() / channels_) : 0; }
    const std::vector<float>& data() const { return data_; }  // interleaved, -1..1
    double length() const;                                    // seconds
    // Unique for the process, so backends can key uploads without trusting reused addresses.
    uint64_t serial() const { return serial_; }

  private:
    AudioClip(std::string name, std::vector<float> interleaved, int channels, int frequency);

    std::vector<float> data_;
    int channels_ = 1;
    int frequency_ = 44100;
    uint64_t serial_ = 0;
};

using AudioClipRef = AssetRef<AudioClip>;

// Makes "audioClip" entries of a build list load through AudioClip::load. Idempotent.
void registerAudioClipLoader();

}  // namespace pf
