/*
 * Plays voices through a bounded pool of OpenAL sources. Each update picks the audible voices,
 * releases the sources of those that fell out, then binds sources to newcomers and starts or
 * adjusts them; event only silences a voice early. A generated source sits either in bindings_ or
 * in freeSources_, and their number stays within maxSources_. Sample buffers are shared by clip
 * serial and deleted once the clip is gone. OpenAL acts on the current context, so makeCurrent has
 * to run before the al calls.
 */
#include "platform/audio/openal_audio_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "platform/base/log.h"

namespace pf {

// Our frame is left-handed and OpenAL's right-handed: z is mirrored on the way in.

struct OpenALAudioBackend::Device {
    ALCdevice* dev = nullptr;
    ALCcontext* ctx = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    // The context is detached before it is destroyed, and the device is closed last because it
    // must have no contexts left. The null checks let this clean up a half-opened device when
    // open() returns early.
    ~Device() {
        if (ctx) {
            if (alcGetCurrentContext() == ctx) alcMakeContextCurrent(nullptr);
            alcDestroyContext(ctx);
        }
        if (dev) alcCloseDevice(dev);
    }
};

namespace {

// Sound libraries print their own complaints to stderr when no card exists (every CI machine); the caller
// logs one line of its own instead.
class QuietStderr {
  public:
    QuietStderr() {
        // Text buffered before this point still belongs on the real stderr, so it is flushed
        // before descriptor 2 is redirected.
        std::fflush(stderr);
        saved_ = ::dup(2);
        int null = ::open("/dev/null", O_WRONLY);
        // If /dev/null does not open, stderr simply stays as it was.
        if (null >= 0) {
            ::dup2(null, 2);
            ::close(null);
        }
    }
    ~QuietStderr() {
        // Flushed while descriptor 2 still points at /dev/null; otherwise buffered complaints
        // would appear after the restore.
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

template <class F>
F procAddress(ALCdevice* dev, const char* name) {
    // A missing function comes back as null, so open() tests the pointers before calling through
    // them.
    return reinterpret_cast<F>(alcGetProcAddress(dev, name));
}

int16_t toPcm16(float s) {
    // The test is negated because NaN fails every comparison and would otherwise reach lround.
    if (!(s > -1.f)) return -32767;  // NaN too
    if (s >= 1.f) return 32767;
    // Scaling by 32767 on both sides keeps the range symmetric: 0.5 gives 16383.5, rounded to
    // 16384, and -0.5 gives -16384.
    return static_cast<int16_t>(std::lround(s * 32767.f));
}

}  // namespace

std::unique_ptr<OpenALAudioBackend> OpenALAudioBackend::open(const OpenALOptions& options,
                                                             std::string& error) {
    // Owns the device and context from the start, so each early return below closes whatever was
    // opened so far.
    auto d = std::make_unique<Device>();
    std::vector<ALCint> attrs;
    int frequency = 0;
    if (options.loopback) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            error = "OpenAL has no loopback device (ALC_SOFT_loopback)";
            return nullptr;
        }
        auto openLoopback = procAddress<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
        auto formatSupported =
            procAddress<LPALCISRENDERFORMATSUPPORTEDSOFT>(nullptr, "alcIsRenderFormatSupportedSOFT");
        // Kept in the Device because render() calls it long after this function has returned.
        d->renderSamples = procAddress<LPALCRENDERSAMPLESSOFT>(nullptr, "alcRenderSamplesSOFT");
        if (!openLoopback || !formatSupported || !d->renderSamples) {
            error = "OpenAL loopback functions are missing";
            return nullptr;
        }
        d->dev = openLoopback(nullptr);
        if (!d->dev) {
            error = "the OpenAL loopback device does not open";
            return nullptr;
        }
        frequency = options.loopbackFrequency;
        // Asked before the context is created, since the attributes below demand exactly this
        // format and rate.
        if (!formatSupported(d->dev, frequency, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
            error =
                "the OpenAL loopback device cannot mix stereo float at " + std::to_string(frequency) + " Hz";
            return nullptr;
        }
        attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                 ALC_FLOAT_SOFT,           ALC_FREQUENCY,   frequency};
        // Plain panning, so a rendered mix does not depend on the machine's HRTF data.
        if (alcIsExtensionPresent(d->dev, "ALC_SOFT_HRTF"))
            attrs.insert(attrs.end(), {ALC_HRTF_SOFT, ALC_FALSE});
    } else {
        {
            QuietStderr quiet;
            d->dev = alcOpenDevice(options.device.empty() ? nullptr : options.device.c_str());
        }
        if (!d->dev) {
            error = options.device.empty() ? "no OpenAL playback device opens"
                                           : "the OpenAL device '" + options.device + "' does not open";
            return nullptr;
        }
        // A playback device chooses its own rate, so it is read back here rather than requested.
        alcGetIntegerv(d->dev, ALC_FREQUENCY, 1, &frequency);
    }
    // The attribute list is key and value pairs ended by a zero; for a playback device the zero is
    // the whole list.
    attrs.push_back(0);
    d->ctx = alcCreateContext(d->dev, attrs.data());
    if (!d->ctx) {
        error = "OpenAL context creation failed (ALC error " + std::to_string(alcGetError(d->dev)) + ")";
        return nullptr;
    }
    ALCint monoSources = 0;
    alcGetIntegerv(d->dev, ALC_MONO_SOURCES, 1, &monoSources);

    std::unique_ptr<OpenALAudioBackend> b(new OpenALAudioBackend(std::move(d)));
    b->loopback_ = options.loopback;
    b->frequency_ = frequency;
    // The device's own count caps the option: 64 asked with 32 reported gives 32. A report of 0
    // leaves the option as it is, and the result is at least 1.
    b->maxSources_ =
        std::max(1, monoSources > 0 ? std::min(options.maxSources, monoSources) : options.maxSources);
    // The distance model and Doppler factor below belong to the current context, so this one has
    // to be selected first.
    b->makeCurrent();
    // The service computes the same roll-off (audioAttenuation) to decide which voices are silent.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(0);
    b->spatializeExt_ = alIsExtensionPresent("AL_SOFT_source_spatialize");
    return b;
}

OpenALAudioBackend::OpenALAudioBackend(std::unique_ptr<Device> d) : device_(std::move(d)) {}

OpenALAudioBackend::~OpenALAudioBackend() {
    // device_ is a member and is destroyed after this body, so the context still exists for the
    // deletions below.
    makeCurrent();
    for (auto& [id, b] : bindings_) {
        alSourceStop(b.source);
        alDeleteSources(1, &b.source);
    }
    for (unsigned s : freeSources_) alDeleteSources(1, &s);
    // Buffers go after the sources, because OpenAL refuses to delete a buffer that is still
    // attached to one.
    for (auto& [serial, b] : buffers_) alDeleteBuffers(1, &b.buffer);
}

void OpenALAudioBackend::makeCurrent() const {
    // Several worlds (tests) may each own a context; OpenAL has one current context per process.
    if (alcGetCurrentContext() != device_->ctx) alcMakeContextCurrent(device_->ctx);
}

void OpenALAudioBackend::event(const AudioRecord& r) {
    // Stops and pauses go quiet at once rather than at the end of the frame.
    if (r.event == AudioEvent::Stop || r.event == AudioEvent::End || r.event == AudioEvent::Pause) {
        makeCurrent();
        // A voice without a source is ignored by release, so a stop for a silent voice costs only
        // a lookup.
        release(r.voice);
    }
}

void OpenALAudioBackend::release(uint64_t voice) {
    auto it = bindings_.find(voice);
    if (it == bindings_.end()) return;
    // Rewinding takes the source out of the playing state, in which OpenAL would refuse to change
    // its buffer. Detaching the buffer then lets purgeBuffers delete it later.
    alSourceRewind(it->second.source);
    alSourcei(it->second.source, AL_BUFFER, 0);
    // The source is kept for the next voice instead of being deleted, so generatedSources_ does
    // not change.
    freeSources_.push_back(it->second.source);
    bindings_.erase(it);
}

// Returns the cached buffer of the clip or uploads it as 16-bit samples. A result of 0 means an
// empty clip or a failed upload. Failures are not cached, so a later update tries again, while
// logOnce keeps the log to one line per clip name.
unsigned OpenALAudioBackend::bufferFor(const std::shared_ptr<AudioClip>& clip) {
    if (auto it = buffers_.find(clip->serial()); it != buffers_.end()) return it->second.buffer;
    const int channels = clip->channels();
    const std::vector<float>& data = clip->data();
    const size_t frames = static_cast<size_t>(clip->samples());
    if (frames == 0) return 0;
    std::vector<int16_t> pcm;
    ALenum format = AL_FORMAT_MONO16;
    if (channels == 1 || channels == 2) {
        pcm.resize(data.size());
        std::transform(data.begin(), data.end(), pcm.begin(), toPcm16);
        format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    } else {
        // More channels than OpenAL buffers take portably: an even mix down to mono.
        pcm.resize(frames);
        for (size_t f = 0; f < frames; ++f) {
            float sum = 0;
            // Samples are interleaved, so channel c of frame f sits at f * channels + c. A
            // three-channel frame of 0.9, 0.3 and 0 averages to 0.4.
            for (int c = 0; c < channels; ++c) sum += data[f * channels + c];
            pcm[f] = toPcm16(sum / static_cast<float>(channels));
        }
        logOnce(LogLevel::Warning, "audio:channels:" + clip->name(),
                "Audio clip '" + clip->name() + "' has " + std::to_string(channels) +
                    " channels; it plays mixed down to mono");
    }
    // Clears any older error, so the check after the upload speaks only for these calls.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                 clip->frequency());
    if (ALenum err = alGetError(); err != AL_NO_ERROR) {
        logOnce(
            LogLevel::Error, "audio:upload:" + clip->name(),
            "Audio clip '" + clip->name() + "' could not be uploaded (AL error " + std::to_string(err) + ")");
        if (buffer) alDeleteBuffers(1, &buffer);
        return 0;
    }
    // The cache holds the clip weakly; a strong reference would keep it alive and purgeBuffers
    // would never find it expired.
    buffers_[clip->serial()] = Buffer{clip, buffer};
    return buffer;
}

void OpenALAudioBackend::purgeBuffers() {
    // A clip nobody holds is no voice's clip, so its buffer is attached to no source.
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        if (it->second.clip.expired()) {
            alDeleteBuffers(1, &it->second.buffer);
            it = buffers_.erase(it);
        } else {
            ++it;
        }
    }
}

// Sets every per-voice parameter except buffer, offset and play state, so it serves both for
// starting a voice and for adjusting one that is already playing.
void OpenALAudioBackend::place(unsigned source, const AudioVoice& v) {
    alSourcef(source, AL_GAIN, v.volume);
    alSourcef(source, AL_PITCH, v.pitch);
    alSourcei(source, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
    const bool spatial = v.spatialBlend > 0 && v.kind != AudioVoiceKind::OneShot2D;
    if (spatial) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(source, AL_POSITION, v.position.x, v.position.y, -v.position.z);
        alSourcef(source, AL_REFERENCE_DISTANCE, v.minDistance);
        alSourcef(source, AL_MAX_DISTANCE, v.maxDistance);
        // The blend weakens the roll-off. With minDistance 1, a listener 3 away and blend 1 the
        // gain is 1 / (1 + 2), a third; with blend 0.5 it is 1 / (1 + 0.5 * 2), a half.
        alSourcef(source, AL_ROLLOFF_FACTOR, v.spatialBlend);
    } else {
        // Sources are reused, so the flat case must overwrite what a 3-D voice left behind. A
        // listener-relative position of zero with no roll-off puts the sound at the listener's
        // head at full gain.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0, 0, 0);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    }
    // Stereo clips are panned as one point when 3-D and kept stereo when 2-D.
    if (spatializeExt_) alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, spatial ? AL_TRUE : AL_FALSE);
}

void OpenALAudioBackend::update(const AudioListenerPose& listener, float masterVolume,
                                const std::vector<AudioVoice>& voices) {
    makeCurrent();
    const Vec3 p = listener.position, f = listener.forward, u = listener.up;
    alListener3f(AL_POSITION, p.x, p.y, -p.z);
    const ALfloat orientation[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, masterVolume);

    std::vector<const AudioVoice*> wanted;
    for (const AudioVoice& v : voices)
        if (v.audible && v.clip && v.clip->samples() > 0) wanted.push_back(&v);
    if (static_cast<int>(wanted.size()) > maxSources_) {
        auto louder = [](const AudioVoice* a, const AudioVoice* b) {
            const float la = a->volume * a->attenuation, lb = b->volume * b->attenuation;
            // Equal loudness falls back to the lower id, so tied voices do not swap sources from
            // frame to frame.
            return la != lb ? la > lb : a->id < b->id;
        };
        // Only the split matters, so the loudest maxSources_ voices are moved to the front without
        // a full sort.
        std::nth_element(wanted.begin(), wanted.begin() + maxSources_, wanted.end(), louder);
        wanted.resize(static_cast<size_t>(maxSources_));
    }
    std::unordered_set<uint64_t> keep;
    for (const AudioVoice* v : wanted) keep.insert(v->id);
    // Ids are gathered first because release erases from bindings_, which would invalidate the
    // iterator of the loop over it.
    std::vector<uint64_t> drop;
    for (auto& [id, b] : bindings_)
        if (!keep.count(id)) drop.push_back(id);
    // Done before newcomers are bound, so a source freed here can serve another voice in the same
    // update.
    for (uint64_t id : drop) release(id);

    for (const AudioVoice* v : wanted) {
        auto it = bindings_.find(v->id);
        bool fresh = it == bindings_.end();
        if (fresh) {
            unsigned source = 0;
            if (!freeSources_.empty()) {
                source = freeSources_.back();
                freeSources_.pop_back();
            } else if (generatedSources_ < maxSources_) {
                // Discards an older error that would otherwise make this generation look failed.
                alGetError();
                alGenSources(1, &source);
                if (alGetError() != AL_NO_ERROR) source = 0;
                if (source) ++generatedSources_;
            }
            if (!source) continue;  // stays virtual this frame
            // The zeros are placeholders: a fresh binding is resynchronised below, which fills in
            // the real serial and restart count.
            it = bindings_.emplace(v->id, Binding{source, 0, 0}).first;
        }
        Binding& b = it->second;
        // A new clip or a changed restart count means the voice began again, so the source must be
        // reloaded and repositioned rather than just adjusted.
        bool resync = fresh || b.clipSerial != v->clip->serial() || b.restarts != v->restarts;
        // Only loops are revived here. A one-shot that has stopped is taken as finished, and
        // restarting it would play it twice.
        if (!resync && v->loop) {
            // A pass that ran out just before the loop flag was set (or a device hiccup) starts again in
            // step.
            ALint state = 0;
            alGetSourcei(b.source, AL_SOURCE_STATE, &state);
            resync = state != AL_PLAYING;
        }
        if (resync) {
            const unsigned buffer = bufferFor(v->clip);
            if (!buffer) {
                // Gives the source back to the pool. This erases the binding that b refers to, so
                // b must not be touched afterwards.
                release(v->id);
                continue;
            }
            alSourceRewind(b.source);
            alSourcei(b.source, AL_BUFFER, static_cast<ALint>(buffer));
            place(b.source, *v);
            // An offset at or past the end is refused; the last sample frame is the latest start.
            const double last = v->clip->length() - 1.0 / v->clip->frequency();
            alSourcef(b.source, AL_SEC_OFFSET,
                      static_cast<float>(std::clamp(v->time, 0.0, std::max(last, 0.0))));
            alSourcePlay(b.source);
            b.clipSerial = v->clip->serial();
            b.restarts = v->restarts;
        } else {
            // No rewind or play call here, so volume, pitch and position change without
            // interrupting the sound.
            place(b.source, *v);
        }
    }
    purgeBuffers();
}

bool OpenALAudioBackend::isVoiceRendering(uint64_t voice) const {
    auto it = bindings_.find(voice);
    // A finished one-shot can still be bound, so holding a source is not enough and its state is
    // asked below.
    if (it == bindings_.end()) return false;
    makeCurrent();
    ALint state = 0;
    alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool OpenALAudioBackend::render(float* out, int frames) {
    // On false nothing is written to out, so the caller must not use its contents as a mix.
    if (!loopback_ || !device_->renderSamples || frames <= 0) return false;
    makeCurrent();
    device_->renderSamples(device_->dev, out, frames);
    return true;
}

}  // namespace pf
