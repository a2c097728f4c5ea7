/*
 * Stores each reported audio record in a bounded queue and copies the latest listener, volume and
 * voices, so a run without sound can be inspected afterwards. Both event and setRecordLimit trim
 * from the front, so the oldest records go first and dropped_ counts them.
 */
#include "platform/audio/null_audio_backend.h"

#include <algorithm>

namespace pf {

void NullAudioBackend::event(const AudioRecord& r) {
    records_.push_back(r);
    while (records_.size() > limit_) {
        records_.pop_front();
        ++dropped_;
    }
}

void NullAudioBackend::update(const AudioListenerPose& listener, float masterVolume,
                              const std::vector<AudioVoice>& voices) {
    listener_ = listener;
    master_ = masterVolume;
    voices_ = voices;
    ++updates_;
}

std::vector<AudioRecord> NullAudioBackend::records(AudioEvent e) const {
    std::vector<AudioRecord> out;
    for (const auto& r : records_)
        if (r.event == e) out.push_back(r);
    return out;
}

size_t NullAudioBackend::count(AudioEvent e) const {
    return static_cast<size_t>(
        std::count_if(records_.begin(), records_.end(), [e](const AudioRecord& r) { return r.event == e; }));
}

void NullAudioBackend::setRecordLimit(size_t n) {
    // A limit of 0 becomes 1, so trimming still leaves the newest record.
    limit_ = std::max<size_t>(n, 1);
    while (records_.size() > limit_) {
        records_.pop_front();
        ++dropped_;
    }
}

}  // namespace pf
