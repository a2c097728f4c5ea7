// The legacy clip player: a list of named clips, one playing at a time, advanced by the animation system in
// the animate phase. Like the animator it computes no pose; it only tells what plays and for how long.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/object.h"

namespace pf {

struct LegacyClip {
    PF_RECORD(LegacyClip)
    std::string name;
    float length = 1;  // seconds
    bool loop = false;

    static void reflect(RecordBuilder<LegacyClip>& r) { r.PF_FIELD(name).PF_FIELD(length).PF_FIELD(loop); }
};

class LegacyAnimation : public Component {
    PF_COMPONENT(LegacyAnimation)
  public:
    std::vector<LegacyClip> clips;
    std::string defaultClip;  // a clip's name; empty: the first clip
    // Plays the default clip each time the component is enabled on an active object.
    bool playAutomatically = true;

    static void reflect(TypeBuilder<LegacyAnimation>& t);
    void onEnable() override;
    void onDisable() override;  // stops the clip

    // The default clip; false (logged once) when there is none. A clip already playing is not rewound.
    bool play();
    bool play(std::string_view name);
    void stop();
    bool isPlaying() const { return playing_ >= 0; }
    bool isPlaying(std::string_view name) const;
    std::string_view playingClip() const;                                         // empty when nothing plays
    float time() const { return isPlaying() ? static_cast<float>(time_) : 0.f; }  // seconds since play

    // A clip that does not loop stops when its length has passed.
    void step(float dt);

  private:
    int find(std::string_view name) const;
    bool startClip(int index, std::string_view asked);

    int playing_ = -1;
    double time_ = 0;
};

}  // namespace pf
