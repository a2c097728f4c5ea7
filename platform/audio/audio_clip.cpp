/*
 * Turns an audio file or samples built in code into an immutable block of interleaved floats held
 * through a shared pointer. Both ways in check channel count and rate before reaching the private
 * constructor, which stamps the clip with a process-wide serial. Files are decoded whole, so later
 * users read memory and not the disk. The registered loader puts the same decoding behind the
 * asset library.
 */
#include "platform/audio/audio_clip.h"

#include <sndfile.h>

#include <atomic>
#include <filesystem>

#include "platform/base/log.h"

namespace pf {

namespace {
// Starts at 1, so no constructed clip carries the 0 that serial_ defaults to. Atomic, so clips
// built on different threads still get distinct numbers.
std::atomic<uint64_t> nextClipSerial{1};

// A clip bigger than this is a mistake in the content, not something to decode into memory.
constexpr sf_count_t kMaxSamples = sf_count_t{1} << 28;
}  // namespace

AudioClip::AudioClip(std::string name, std::vector<float> interleaved, int channels, int frequency)
    : data_(std::move(interleaved)), channels_(channels), frequency_(frequency), serial_(nextClipSerial++) {
    setName(std::move(name));
}

double AudioClip::length() const {
    return frequency_ > 0 ? static_cast<double>(samples()) / frequency_ : 0.0;
}

std::shared_ptr<AudioClip> AudioClip::create(std::string name, std::vector<float> interleaved, int channels,
                                             int frequency) {
    std::string bad;
    if (channels <= 0)
        bad = "channels must be positive, got " + std::to_string(channels);
    else if (frequency <= 0)
        bad = "frequency must be positive, got " + std::to_string(frequency);
    else if (interleaved.size() % static_cast<size_t>(channels) != 0)
        bad = std::to_string(interleaved.size()) + " samples do not split into " + std::to_string(channels) +
              " channels";
    if (!bad.empty()) {
        logError("Audio clip '" + name + "': " + bad);
        return nullptr;
    }
    return std::shared_ptr<AudioClip>(
        new AudioClip(std::move(name), std::move(interleaved), channels, frequency));
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& path, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        // With no open handle to ask, libsndfile reports the failure of the last open through a
        // null argument.
        error = path + ": cannot read audio: " + sf_strerror(nullptr);
        return nullptr;
    }
    // Closes the handle on each return below, the error ones included.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{f};
    if (info.channels <= 0 || info.samplerate <= 0) {
        error = path + ": no channels or no sample rate";
        return nullptr;
    }
    // The limit counts samples over all channels: stereo may have 2^28 / 2 = 134217728 frames.
    // Dividing the limit avoids the overflow that multiplying a huge frame count from the header
    // could cause.
    if (info.frames < 0 || info.frames > kMaxSamples / info.channels) {
        error = path + ": too long to decode (" + std::to_string(info.frames) + " frames)";
        return nullptr;
    }
    std::vector<float> data(static_cast<size_t>(info.frames) * info.channels);
    // Counts are in frames, not samples. A file with no frames skips the read and gives an empty
    // clip of length 0, not an error.
    sf_count_t got = data.empty() ? 0 : sf_readf_float(f, data.data(), info.frames);
    if (got < 0 || (got == 0 && info.frames > 0)) {
        error = path + ": decoding failed: " + sf_strerror(f);
        return nullptr;
    }
    // A truncated file keeps what decoded: a short sound beats a missing one.
    data.resize(static_cast<size_t>(got) * info.channels);
    return std::shared_ptr<AudioClip>(new AudioClip(std::filesystem::path(path).stem().string(),
                                                    std::move(data), info.channels, info.samplerate));
}

void registerAudioClipLoader() {
    AssetLibrary::registerLoader(AudioClip::kKind,
                                 [](const std::string& name, const std::string& file, std::string& error) {
                                     auto clip = AudioClip::load(file, error);
                                     // The asset's listed name replaces the file stem that load()
                                     // gave the clip.
                                     if (clip) clip->setName(name);
                                     return std::shared_ptr<Asset>(clip);
                                 });
}

}  // namespace pf
