/*
 * Acts as the front for voices that live in the AudioSystem: a source holds only voice ids and
 * looks each one up when it needs it. Starting a sound fills a voice from the source's settings
 * and hands it to the service, which returns the id. Pausing, seeking and the queries then work on
 * the looked-up voice, and an id that finds nothing means that sound has ended. Voice ids are not
 * reused, so a stale one cannot reach another sound.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_system.h"
#include "platform/base/log.h"

namespace pf {

void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
    t.PF_FIELD(clip)
        .PF_FIELD(loop)
        .field("volume", &AudioSource::volume_)
        .PF_FIELD(pitch)
        .PF_FIELD(spatialBlend)
        .PF_FIELD(minDistance)
        .PF_FIELD(maxDistance)
        .PF_FIELD(playOnAwake)
        .PF_FIELD(mute)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop)
        .op("Pause", &AudioSource::pause)
        .op("UnPause", &AudioSource::unPause);
}

// Installs the service when the world has none, so it belongs on paths that start sound. The
// pointer is kept after the first lookup.
AudioSystem& AudioSource::system() {
    if (!system_) system_ = &AudioSystem::install(world());
    return *system_;
}

// Looks the service up without creating it, so stopping, pausing or querying a source never opens
// an audio device. A failed lookup is not remembered and the next call tries again.
AudioSystem* AudioSource::existingSystem() const {
    if (!system_) system_ = AudioSystem::of(world());
    return system_;
}

void AudioSource::setVolume(float v) {
    volume_ = std::isnan(v) ? 0.f : clamp01(v);
}

namespace {
// Play requests on a silent source are a content or logic slip worth one line per object, not per frame.
bool canStart(const AudioSource& s, const char* what) {
    if (s.isActiveAndEnabled()) return true;
    // The key joins the request and the object name, so play and playOneShot each warn once, and
    // objects sharing a name share the warning.
    logOnce(LogLevel::Warning, std::string("audio:disabled:") + what + ":" + s.object().name(),
            std::string("AudioSource on '") + s.object().name() + "' is disabled or inactive: " + what +
                " ignored");
    return false;
}
}  // namespace

void AudioSource::play() {
    if (!clip) {
        logOnce(LogLevel::Warning, "audio:no-clip:" + object().name(),
                "AudioSource on '" + object().name() + "' has no clip to play");
        return;
    }
    if (!canStart(*this, "play")) return;
    AudioSystem& s = system();
    // A restart keeps the voice and its id. The raised restart count tells the backend to move its
    // play offset, and the new start frame keeps the clock at 0 until the next frame.
    if (AudioSystem::Voice* v = s.find(voice_)) {
        v->v.clip = clip.ptr;
        v->v.time = 0;
        ++v->v.restarts;
        v->paused = false;
        v->startFrame = world().time().frameCount;
        s.sync(*v, *this);
        s.record(AudioEvent::Play, *v);
        return;
    }
    AudioSystem::Voice v;
    v.owner = handle();
    v.v.kind = AudioVoiceKind::Source;
    v.v.source = Ref<AudioSource>(this);
    v.v.clip = clip.ptr;
    // Synced before start(), because start() records the event at once and the record takes
    // position, volume and pitch from the voice.
    s.sync(v, *this);
    voice_ = s.start(std::move(v), AudioEvent::Play);
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
    if (!c) {
        logOnce(LogLevel::Warning, "audio:oneshot-no-clip:" + object().name(),
                "playOneShot on '" + object().name() + "' without a clip: nothing plays");
        return;
    }
    if (!canStart(*this, "playOneShot")) return;
    AudioSystem& s = system();
    // Drops ids of one-shots that have ended, so the list does not grow with each shot of a
    // long-lived source.
    std::erase_if(oneShots_, [&s](uint64_t id) { return !s.find(id); });
    AudioSystem::Voice v;
    v.owner = handle();
    v.v.kind = AudioVoiceKind::SourceOneShot;
    v.v.source = Ref<AudioSource>(this);
    v.v.clip = c;
    v.volumeScale = std::isnan(volumeScale) ? 0.f : clamp01(volumeScale);
    s.sync(v, *this);
    oneShots_.push_back(s.start(std::move(v), AudioEvent::OneShot));
}

void AudioSource::stop() {
    AudioSystem* s = existingSystem();
    if (!s) return;
    if (s->find(voice_)) s->end(voice_, AudioEvent::Stop);
    voice_ = 0;
    for (uint64_t id : oneShots_)
        if (s->find(id)) s->end(id, AudioEvent::Stop);
    oneShots_.clear();
}

void AudioSource::pause() {
    AudioSystem* s = existingSystem();
    if (!s) return;
    // Acts only on a change of state, so pausing twice records one Pause event and ended ids are
    // passed over.
    auto hold = [s](uint64_t id) {
        if (AudioSystem::Voice* v = s->find(id); v && !v->paused) {
            v->paused = true;
            s->record(AudioEvent::Pause, *v);
        }
    };
    hold(voice_);
    for (uint64_t id : oneShots_) hold(id);
}

void AudioSource::unPause() {
    AudioSystem* s = existingSystem();
    if (!s) return;
    auto resume = [s](uint64_t id) {
        if (AudioSystem::Voice* v = s->find(id); v && v->paused) {
            v->paused = false;
            s->record(AudioEvent::UnPause, *v);
        }
    };
    resume(voice_);
    for (uint64_t id : oneShots_) resume(id);
}

bool AudioSource::isPlaying() const {
    const AudioSystem* s = existingSystem();
    // A disabled source keeps its voice, so the voice alone would still look like a playing one.
    if (!s || !isActiveAndEnabled()) return false;
    if (const AudioSystem::Voice* v = s->find(voice_); v && !v->paused) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(), [s](uint64_t id) {
        const AudioSystem::Voice* v = s->find(id);
        return v && !v->paused;
    });
}

bool AudioSource::isPaused() const {
    const AudioSystem* s = existingSystem();
    const AudioSystem::Voice* v = s ? s->find(voice_) : nullptr;
    return v && v->paused;
}

double AudioSource::time() const {
    const AudioSystem* s = existingSystem();
    const AudioSystem::Voice* v = s ? s->find(voice_) : nullptr;
    return v ? v->v.time : 0.0;
}

void AudioSource::setTime(double seconds) {
    AudioSystem* s = existingSystem();
    AudioSystem::Voice* v = s ? s->find(voice_) : nullptr;
    if (!v) return;
    const double length = v->v.clip ? v->v.clip->length() : 0.0;
    double t = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
    // With a 2 s clip, a seek to 5 s lands at 1 s when looping and at 2 s otherwise. That second
    // case leaves the voice at its end, and the next endFrame() that does not hold it ends it.
    t = v->v.loop && length > 0 ? std::fmod(t, length) : std::min(t, length);
    v->v.time = t;
    ++v->v.restarts;
}

std::shared_ptr<AudioClip> AudioSource::playingClip() const {
    const AudioSystem* s = existingSystem();
    const AudioSystem::Voice* v = s ? s->find(voice_) : nullptr;
    return v ? v->v.clip : nullptr;
}

void AudioSource::awake() {
    // Loading writes the field directly and bypasses setVolume(), so the range is enforced here.
    volume_ = std::isnan(volume_) ? 0.f : clamp01(volume_);
    system();
}

void AudioSource::onEnable() {
    // A voice that outlived a disable is left to resume from its kept time, and a paused one stays
    // paused. A clip that has already ended starts again on each enable.
    if (playOnAwake && !system().find(voice_)) play();
}

void AudioSource::onDestroy() {
    // The service finds the voices by owner handle, so this must run while the source can still
    // name its object.
    if (AudioSystem* s = existingSystem()) s->sourceDestroyed(*this);
    voice_ = 0;
    oneShots_.clear();
}

}  // namespace pf
