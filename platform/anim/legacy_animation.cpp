/*
 * Plays one clip at a time from a list by tracking its index and the elapsed seconds. Enabling the
 * component adds it to the world's animation system and may start the default clip. Both forms of
 * play look up an index and hand it to startClip; step then adds time until a clip that does not
 * loop reaches its length. An index of -1 means stopped.
 */
#include "platform/anim/legacy_animation.h"

#include "platform/anim/animation_system.h"
#include "platform/base/log.h"

namespace pf {

void LegacyAnimation::reflect(TypeBuilder<LegacyAnimation>& t) {
    t.PF_FIELD(clips)
        .PF_FIELD(defaultClip)
        .PF_FIELD(playAutomatically)
        .op("Play", static_cast<bool (LegacyAnimation::*)()>(&LegacyAnimation::play))
        .op("Stop", &LegacyAnimation::stop);
}

void LegacyAnimation::onEnable() {
    AnimationSystem::install(world()).add(*this);
    if (playAutomatically) play();
}

void LegacyAnimation::onDisable() {
    stop();
    if (auto* s = AnimationSystem::of(world())) s->remove(*this);
}

int LegacyAnimation::find(std::string_view name) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

bool LegacyAnimation::startClip(int index, std::string_view asked) {
    if (index < 0) {
        const std::string n(asked);
        // The key includes the name asked for, so repeated requests for one missing clip log once.
        // A clip already playing carries on.
        logOnce(LogLevel::Warning, "legacy-clip:" + std::to_string(order()) + ":" + n,
                "LegacyAnimation on '" + object().name() +
                    "': " + (n.empty() ? std::string("no default clip") : "no clip '" + n + "'"));
        return false;
    }
    if (playing_ == index) return true;
    playing_ = index;
    time_ = 0;
    return true;
}

bool LegacyAnimation::play() {
    if (defaultClip.empty()) return startClip(clips.empty() ? -1 : 0, "");
    return startClip(find(defaultClip), defaultClip);
}

bool LegacyAnimation::play(std::string_view name) {
    return startClip(find(name), name);
}

void LegacyAnimation::stop() {
    playing_ = -1;
    time_ = 0;
}

bool LegacyAnimation::isPlaying(std::string_view name) const {
    return playing_ >= 0 && playing_ < static_cast<int>(clips.size()) && clips[playing_].name == name;
}

std::string_view LegacyAnimation::playingClip() const {
    if (playing_ < 0 || playing_ >= static_cast<int>(clips.size())) return {};
    return clips[playing_].name;
}

void LegacyAnimation::step(float dt) {
    if (playing_ < 0) return;
    // The clip list is a public field: a clip removed while playing ends it.
    if (playing_ >= static_cast<int>(clips.size())) {
        stop();
        return;
    }
    time_ += dt;
    const LegacyClip& c = clips[playing_];
    // A looping clip's time is not wrapped: with length 1, time_ reads 2.5 after 2.5 seconds.
    if (!c.loop && time_ >= c.length) stop();
}

}  // namespace pf
