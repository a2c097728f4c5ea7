// The world's audio service: sources' play state, one-shots, the listener, master volume and pause, over a
// backend chosen by name at install ("openal", falling back to "null" when no device opens; or "null").
//
// Timing: voices advance once a frame at the end of the frame (after the GUI pass, so GUI sounds start in
// the frame that asked for them and positions are final), by the unscaled frame time times pitch. A sound
// started during a frame, or between frames, first advances in the next frame.
//
// One-shots without a source (playClipAtPoint, playOneShot2D) create no scene object: they are voices of
// the service until their clip ends, and they survive scene loads. Volumes above 1 are clamped to 1.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/runtime/world.h"

namespace pf {

class AudioSystem : public Service {
  public:
    // Returns the world's service, adding it with the named backend on first use; later calls keep the
    // first backend. An unknown name or an OpenAL device that does not open gives the null backend with
    // one log line.
    static AudioSystem& install(World& w, std::string_view backend = "openal");
    // With a backend made by the caller (a loopback OpenAL device in tests); ignored when already installed.
    static AudioSystem& install(World& w, std::unique_ptr<AudioBackend> backend);
    static AudioSystem* of(World& w) { return w.service<AudioSystem>(); }

    AudioSystem(World& w, std::unique_ptr<AudioBackend> backend);

    AudioBackend& backend() { return *backend_; }
    const char* backendName() const { return backend_->name(); }

    // The listener's volume, 0..1 (clamped).
    float masterVolume() const { return master_; }
    void setMasterVolume(float v);
    // Holds every voice except 2-D one-shots (menu clicks over a paused game).
    bool paused() const { return paused_; }
    void setPaused(bool p) { paused_ = p; }

    // A 3-D one-shot at a world point with roll-off from 1 m (out to 500 m).
    void playClipAtPoint(const std::shared_ptr<AudioClip>& clip, Vec3 position, float volume = 1);
    void playClipAtPoint(const AudioClipRef& clip, Vec3 position, float volume = 1) {
        playClipAtPoint(clip.ptr, position, volume);
    }
    // A plain 2-D one-shot for GUI sounds.
    void playOneShot2D(const std::shared_ptr<AudioClip>& clip, float volume = 1);
    void playOneShot2D(const AudioClipRef& clip, float volume = 1) { playOneShot2D(clip.ptr, volume); }

    // The listener sounds are heard from (null when the scene has none: the origin is used).
    AudioListener* listener() const;
    AudioListenerPose listenerPose() const;
    size_t voiceCount() const { return voices_.size(); }
    // The voices as handed to the backend at the last update.
    const std::vector<AudioVoice>& lastVoices() const { return frameVoices_; }

    void endFrame(World& w) override;

  private:
    friend class AudioSource;
    friend class AudioListener;

    struct Voice {
        AudioVoice v;
        RawHandle owner;          // the source component; null for free one-shots
        uint64_t startFrame = 0;  // first advances in a later frame
        bool paused = false;      // the source's pause()
        float volumeScale = 1;    // one-shots on a source
    };

    Voice* find(uint64_t id);
    const Voice* find(uint64_t id) const;
    uint64_t start(Voice v, AudioEvent e);
    // `owner` names the object of a source that no longer resolves (being destroyed).
    void end(uint64_t id, AudioEvent e, const Component* owner = nullptr);
    void record(AudioEvent e, const Voice& v, const Component* owner = nullptr);
    // Copies the source's current settings into its voice.
    void sync(Voice& v, AudioSource& s);
    void addListener(AudioListener& l);
    void sourceDestroyed(AudioSource& s);

    World* world_;
    std::unique_ptr<AudioBackend> backend_;
    std::vector<Voice> voices_;  // sorted by id
    uint64_t nextVoice_ = 1;
    float master_ = 1;
    bool paused_ = false;
    std::vector<Ref<AudioListener>> listeners_;
    std::vector<AudioVoice> frameVoices_;
};

// Registers AudioSource and AudioListener for scenes and the "audioClip" asset loader. Idempotent; install
// calls it too, but a build list read before the service exists needs it called first.
void registerAudioTypes();

}  // namespace pf
