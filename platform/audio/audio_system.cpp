/*
 * Keeps the list of live voices and their clocks, and tells a backend what to sound. Requests add
 * a voice and are recorded to the backend at once; endFrame() then copies source settings into
 * owned voices, advances the clocks, ends finished sounds and passes on a snapshot of the rest.
 * Ids only grow and voices are appended, so the list stays sorted and lookups can use binary
 * search. Code that walks the list gathers ids first and ends voices afterwards, since ending one
 * erases it.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/null_audio_backend.h"
#include "platform/audio/openal_audio_backend.h"
#include "platform/base/log.h"

namespace pf {

namespace {
// NaN becomes silence here, so it cannot spread into the volume products computed later.
float clampVolume(float v) {
    return std::isnan(v) ? 0.f : clamp01(v);
}

// Roll-off of one-shots at a point.
constexpr float kPointMinDistance = 1;
constexpr float kPointMaxDistance = 500;
}  // namespace

const char* audioEventName(AudioEvent e) {
    switch (e) {
        case AudioEvent::Play:
            return "play";
        case AudioEvent::OneShot:
            return "oneShot";
        case AudioEvent::PointOneShot:
            return "pointOneShot";
        case AudioEvent::OneShot2D:
            return "oneShot2D";
        case AudioEvent::Stop:
            return "stop";
        case AudioEvent::End:
            return "end";
        case AudioEvent::Pause:
            return "pause";
        case AudioEvent::UnPause:
            return "unPause";
    }
    return "?";
}

// With minDistance 1, maxDistance 500 and distance 4, a blend of 1 gives 1 / (1 + 3) = 0.25 and a
// blend of 0.5 gives 1 / (1 + 1.5) = 0.4. At distance 600 both give 0: a partial blend softens the
// roll-off but not the cut-off.
float audioAttenuation(float distance, float minDistance, float maxDistance, float spatialBlend) {
    // Written as a negation so that a NaN blend also counts as plain 2-D.
    if (!(spatialBlend > 0)) return 1;
    // The floor keeps the divisor above zero when minDistance is 0 or negative.
    const float lo = std::max(minDistance, 0.01f);
    const float hi = std::max(maxDistance, lo);
    if (distance > hi) return 0;
    const float d = std::clamp(distance, lo, hi);
    return lo / (lo + std::min(spatialBlend, 1.f) * (d - lo));
}

AudioSystem& AudioSystem::install(World& w, std::string_view backend) {
    // An installed service wins before the name is looked at, so asking for another backend later
    // has no effect and logs nothing.
    if (auto* s = of(w)) return *s;
    registerAudioTypes();
    std::unique_ptr<AudioBackend> b;
    if (backend == "openal") {
        std::string error;
        b = OpenALAudioBackend::open(OpenALOptions{}, error);
        if (!b) logInfo("Audio: " + error + "; using the null backend");
    } else if (backend != "null") {
        logWarning("Audio: unknown backend '" + std::string(backend) + "'; using the null backend");
    }
    if (!b) b = std::make_unique<NullAudioBackend>();
    return *w.addService(std::make_unique<AudioSystem>(w, std::move(b)));
}

AudioSystem& AudioSystem::install(World& w, std::unique_ptr<AudioBackend> backend) {
    if (auto* s = of(w)) return *s;
    registerAudioTypes();
    if (!backend) backend = std::make_unique<NullAudioBackend>();
    return *w.addService(std::make_unique<AudioSystem>(w, std::move(backend)));
}

AudioSystem::AudioSystem(World& w, std::unique_ptr<AudioBackend> backend)
    : world_(&w), backend_(std::move(backend)) {}

void AudioSystem::setMasterVolume(float v) {
    master_ = clampVolume(v);
}

// Relies on voices_ being sorted by id. Id 0 stands for no voice. The pointer goes into the
// vector, so it must not be kept across start() or end(), which may move the elements.
AudioSystem::Voice* AudioSystem::find(uint64_t id) {
    if (id == 0) return nullptr;
    auto it = std::lower_bound(voices_.begin(), voices_.end(), id,
                               [](const Voice& v, uint64_t x) { return v.v.id < x; });
    return it != voices_.end() && it->v.id == id ? &*it : nullptr;
}

const AudioSystem::Voice* AudioSystem::find(uint64_t id) const {
    return const_cast<AudioSystem*>(this)->find(id);
}

// Increasing ids plus appending keep voices_ sorted. The start frame noted here stops endFrame()
// from advancing the voice in the frame that asked for it.
uint64_t AudioSystem::start(Voice v, AudioEvent e) {
    v.v.id = nextVoice_++;
    v.startFrame = world_->time().frameCount;
    voices_.push_back(std::move(v));
    record(e, voices_.back());
    return voices_.back().v.id;
}

void AudioSystem::end(uint64_t id, AudioEvent e, const Component* owner) {
    auto it = std::lower_bound(voices_.begin(), voices_.end(), id,
                               [](const Voice& v, uint64_t x) { return v.v.id < x; });
    if (it == voices_.end() || it->v.id != id) return;
    // Recorded before the erase, since the record is built from the voice itself.
    record(e, *it, owner);
    voices_.erase(it);
}

void AudioSystem::record(AudioEvent e, const Voice& v, const Component* owner) {
    AudioRecord r;
    r.event = e;
    r.voice = v.v.id;
    r.clip = v.v.clip ? v.v.clip->name() : std::string();
    r.source = v.v.source;
    // A caller passes the owner when its handle may no longer resolve. Free one-shots have a null
    // owner and leave the object name empty.
    if (!owner) owner = resolveComponent(v.owner);
    if (owner) r.object = owner->object().name();
    r.position = v.v.position;
    r.volume = v.v.volume;
    r.pitch = v.v.pitch;
    r.frame = world_->time().frameCount;
    backend_->event(r);
}

// Runs before a source's voice starts and again at each frame's end, so changed settings reach
// playing sounds. The clip is left out on purpose of play(): a new clip on the source does not
// alter the sound under way. The clamped volume is also written back to the source.
void AudioSystem::sync(Voice& v, AudioSource& s) {
    s.volume_ = clampVolume(s.volume_);
    AudioVoice& a = v.v;
    a.position = s.transform().position();
    a.volume = s.mute ? 0.f : s.volume_ * v.volumeScale;
    a.pitch = s.pitch > 0 ? s.pitch : 0.f;  // NaN too
    a.spatialBlend = std::isnan(s.spatialBlend) ? 0.f : clamp01(s.spatialBlend);
    a.minDistance = std::max(s.minDistance, 0.01f);
    // Uses the minDistance already raised above, so the range cannot be inverted.
    a.maxDistance = std::max(s.maxDistance, a.minDistance);
    a.loop = a.kind == AudioVoiceKind::Source && s.loop;
}

void AudioSystem::playClipAtPoint(const std::shared_ptr<AudioClip>& clip, Vec3 position, float volume) {
    if (!clip) {
        logOnce(LogLevel::Warning, "audio:point-no-clip", "playClipAtPoint without a clip: nothing plays");
        return;
    }
    // The owner stays null, so endFrame() neither syncs this voice nor ends it with a source:
    // position and volume keep the values given here.
    Voice v;
    v.v.kind = AudioVoiceKind::PointOneShot;
    v.v.clip = clip;
    v.v.position = position;
    v.v.volume = clampVolume(volume);
    v.v.spatialBlend = 1;
    v.v.minDistance = kPointMinDistance;
    v.v.maxDistance = kPointMaxDistance;
    start(std::move(v), AudioEvent::PointOneShot);
}

void AudioSystem::playOneShot2D(const std::shared_ptr<AudioClip>& clip, float volume) {
    if (!clip) {
        logOnce(LogLevel::Warning, "audio:2d-no-clip", "playOneShot2D without a clip: nothing plays");
        return;
    }
    Voice v;
    v.v.kind = AudioVoiceKind::OneShot2D;
    v.v.clip = clip;
    v.v.volume = clampVolume(volume);
    v.v.spatialBlend = 0;
    start(std::move(v), AudioEvent::OneShot2D);
}

void AudioSystem::addListener(AudioListener& l) {
    Ref<AudioListener> r(&l);
    // Adding the same listener again changes nothing; a duplicate would be counted as a second
    // live one.
    for (auto& x : listeners_)
        if (x.same(r)) return;
    listeners_.push_back(r);
}

AudioListener* AudioSystem::listener() const {
    AudioListener* only = nullptr;
    int live = 0;
    for (auto& r : listeners_)
        if (AudioListener* l = r.get(); l && l->isActiveAndEnabled()) {
            if (!only) only = l;
            ++live;
        }
    // The usual case needs no scene walk. The list is in order of registration, not scene order,
    // so with several live listeners the hierarchy decides.
    if (live <= 1) return only;
    for (Object* o : world_->preOrder(false))
        for (AudioListener* l : o->getComponents<AudioListener>())
            if (l->enabled()) {
                logOnce(LogLevel::Warning, "audio:listeners",
                        "Several audio listeners are active; sounds are heard from '" + o->name() + "'");
                return l;
            }
    return only;
}

AudioListenerPose AudioSystem::listenerPose() const {
    AudioListenerPose p;
    if (AudioListener* l = listener()) {
        p.listener = Ref<AudioListener>(l);
        p.position = l->transform().position();
        p.forward = l->transform().forward();
        p.up = l->transform().up();
    }
    return p;
}

// Matches on the owner handle and so covers the source's own clip and its one-shots alike. Ids are
// collected first because end() erases from the list being walked.
void AudioSystem::sourceDestroyed(AudioSource& s) {
    const RawHandle h = s.handle();
    std::vector<uint64_t> ids;
    for (auto& v : voices_)
        if (v.owner == h) ids.push_back(v.v.id);
    for (uint64_t id : ids) end(id, AudioEvent::Stop, &s);
}

void AudioSystem::endFrame(World& w) {
    const uint64_t frame = w.time().frameCount;
    const double dt = w.time().unscaledDeltaTime;
    // Destroyed listeners are dropped before the pose is taken; nothing else removes them from the
    // list.
    std::erase_if(listeners_, [](const Ref<AudioListener>& r) { return !r; });
    const AudioListenerPose pose = listenerPose();
    std::vector<std::pair<uint64_t, AudioEvent>> ended;
    for (Voice& v : voices_) {
        AudioSource* src = nullptr;
        if (!v.owner.isNull()) {
            src = Ref<AudioSource>::fromRaw(v.owner).get();
            // The owner no longer resolves, so there are no settings to sync and the voice is
            // stopped.
            if (!src) {
                ended.emplace_back(v.v.id, AudioEvent::Stop);
                continue;
            }
            sync(v, *src);
        }
        AudioVoice& a = v.v;
        // Held is narrower than suspended: pitch 0 silences a voice and stops its clock without
        // holding it.
        const bool held = v.paused || (src && !src->isActiveAndEnabled()) ||
                          (paused_ && a.kind != AudioVoiceKind::OneShot2D);
        a.suspended = held || a.pitch <= 0;
        const double length = a.clip ? a.clip->length() : 0.0;
        // A voice started in frame 10 keeps its time at the end of frame 10 and first advances in
        // frame 11. With a 0.02 s frame and pitch 2 it then gains 0.04 s.
        if (!a.suspended && v.startFrame < frame) a.time += dt * a.pitch;
        // Held voices are spared even at their end, so a paused sound stays until resumed. A clip
        // of length 0 ends at its first unheld frame unless it loops; a looping one stays alive
        // but is never audible.
        if (!held && !a.loop && a.time >= length) {
            ended.emplace_back(a.id, AudioEvent::End);
            continue;
        }
        // Keeps the overshoot, so the loop does not drift: a 2 s clip at 2.05 s continues from
        // 0.05 s. The restart count is unchanged because a wrap is not a seek.
        if (a.loop && length > 0 && a.time >= length) a.time = std::fmod(a.time, length);
        a.attenuation = a.kind == AudioVoiceKind::OneShot2D
                            ? 1.f
                            : audioAttenuation(distance(a.position, pose.position), a.minDistance,
                                               a.maxDistance, a.spatialBlend);
        a.audible = !a.suspended && length > 0 && a.volume * a.attenuation * master_ > 0;
    }
    // Ended only now, since erasing inside the loop above would invalidate its iteration.
    for (auto& [id, e] : ended) end(id, e);
    // Rebuilt after the removals, so an ended voice is absent from the list, which is how a
    // backend learns to drop it.
    frameVoices_.clear();
    for (const Voice& v : voices_) frameVoices_.push_back(v.v);
    backend_->update(pose, master_, frameVoices_);
}

void registerAudioTypes() {
    registerComponent<AudioSource>();
    registerComponent<AudioListener>();
    registerAudioClipLoader();
}

}  // namespace pf
