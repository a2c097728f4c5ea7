// The headless audio backend: keeps what it was asked, in order, and the last frame's voices.
#pragma once

#include <deque>
#include <vector>

#include "platform/audio/audio_backend.h"

namespace pf {

class NullAudioBackend : public AudioBackend {
  public:
    const char* name() const override { return "null"; }
    void event(const AudioRecord& r) override;
    void update(const AudioListenerPose& listener, float masterVolume,
                const std::vector<AudioVoice>& voices) override;

    // Oldest first. A long headless run keeps the latest `recordLimit()` entries.
    const std::deque<AudioRecord>& records() const { return records_; }
    std::vector<AudioRecord> records(AudioEvent e) const;
    size_t count(AudioEvent e) const;
    void clearRecords() { records_.clear(); }
    size_t recordLimit() const { return limit_; }
    void setRecordLimit(size_t n);
    size_t droppedRecords() const { return dropped_; }

    // As of the last update.
    const std::vector<AudioVoice>& voices() const { return voices_; }
    const AudioListenerPose& listener() const { return listener_; }
    float masterVolume() const { return master_; }
    uint64_t updates() const { return updates_; }

  private:
    std::deque<AudioRecord> records_;
    size_t limit_ = 100000;
    size_t dropped_ = 0;
    std::vector<AudioVoice> voices_;
    AudioListenerPose listener_;
    float master_ = 1;
    uint64_t updates_ = 0;
};

}  // namespace pf
