// A sound emitter on an object. Its play state lives in the world's AudioSystem (installed on first use);
// the clock runs on unscaled frame time times pitch, so sounds go on while the time scale is 0.
//
// - play() starts `clip` from 0, restarting a playing or paused source. Changing `clip` while playing
//   leaves the playing sound alone (isPlaying and time follow it) until play() is called again.
// - A disabled source (or one on an inactive object) is silent and its time stands still; enabling it again
//   resumes. play() and playOneShot() on such a source are ignored (logged once).
// - pause() holds the source and its one-shots (isPlaying reads false, time is kept); unPause() resumes.
// - isPlaying is true while the own clip or a one-shot of this source plays; stop() ends both.
// - Volume is clamped to 0..1 by setVolume(), and at load and at every frame's sync when written through
//   the registered field.
// - playOnAwake plays the clip when the source becomes active and enabled and is not already playing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/world.h"

namespace pf {

class AudioSystem;

class AudioSource : public Component {
    PF_COMPONENT(AudioSource)
  public:
    AudioClipRef clip;
    bool loop = false;
    float pitch = 1;          // playback rate; 0 holds the sound still, below 0 counts as 0
    float spatialBlend = 0;   // 0 plain 2-D .. 1 fully 3-D
    float minDistance = 1;    // metres: full volume inside, inverse roll-off beyond
    float maxDistance = 500;  // metres: a 3-D source beyond it is silent
    bool playOnAwake = false;
    bool mute = false;

    static void reflect(TypeBuilder<AudioSource>& t);

    float volume() const { return volume_; }
    void setVolume(float v);  // clamped to 0..1 (NaN reads 0)

    void play();
    void stop();
    void pause();
    void unPause();
    // The clip once at volume() × volumeScale (the scale clamped to 0..1), following this source.
    void playOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1);
    void playOneShot(const AudioClipRef& c, float volumeScale = 1) { playOneShot(c.ptr, volumeScale); }

    bool isPlaying() const;
    bool isPaused() const;
    // Seconds into the playing clip (0 when stopped). A seek applies to a playing or paused source only.
    double time() const;
    void setTime(double seconds);
    // The clip being played, which may differ from `clip` after a change; null when stopped.
    std::shared_ptr<AudioClip> playingClip() const;

    void awake() override;
    void onEnable() override;
    void onDestroy() override;

  private:
    friend class AudioSystem;
    AudioSystem& system();
    AudioSystem* existingSystem() const;

    mutable AudioSystem* system_ = nullptr;  // the world's, found on first use
    float volume_ = 1;
    uint64_t voice_ = 0;              // own clip's voice, 0 when stopped
    std::vector<uint64_t> oneShots_;  // may name ended voices; pruned as they are found gone
};

}  // namespace pf
