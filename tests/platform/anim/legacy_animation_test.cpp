// The legacy clip player: the default clip, play by name, stop, and clips that end or loop.
#include "platform/anim/legacy_animation.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/anim/animation_system.h"
#include "platform/base/log.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"

namespace pf {
namespace {

// Plays named clips on a component in a small world and reads the result back through
// playingClip(), isPlaying() and time(). Most tests get a player from make(), move the clock with
// frames(), then check state; the last one loads its player from scene JSON and drives it by
// messages. Registration in SetUp has to come before a component is added or loaded. The world is
// new for each test, so players made within one test share a clock.
class LegacyAnimationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerAnimation();
        resetLogOnce();
    }
    // Clips "open" (1 s) and "flap" (0.5 s, looping); the object is made inactive first so fields can be set
    // before the enable hook.
    LegacyAnimation* make(bool autoPlay, const std::string& defaultClip = "") {
        Object* o = w.createObject("chute");
        o->setActive(false);
        auto* a = o->addComponent<LegacyAnimation>();
        a->clips = {{"open", 1, false}, {"flap", 0.5f, true}};
        a->defaultClip = defaultClip;
        a->playAutomatically = autoPlay;
        o->setActive(true);
        return a;
    }
    void frames(int n) {
        // A quarter second is exact in binary, so summed times can be compared with EXPECT_EQ:
        // three frames give exactly 0.75.
        for (int k = 0; k < n; ++k) w.frame(0.25f);
    }
    World w;
};

TEST_F(LegacyAnimationTest, PlaysItsDefaultClipAutomaticallyWhenEnabled) {
    struct Case {
        bool autoPlay;
        const char* defaultClip;
        const char* playing;  // "" for none
    };
    // With no default named, automatic play falls back to the first clip in the list, "open".
    for (const Case& c : {Case{true, "", "open"}, Case{true, "flap", "flap"}, Case{false, "flap", ""}}) {
        SCOPED_TRACE(std::string(c.defaultClip) + (c.autoPlay ? " auto" : " manual"));
        LegacyAnimation* a = make(c.autoPlay, c.defaultClip);
        EXPECT_EQ(a->playingClip(), c.playing);
        // Tests the first character, so the empty string means that nothing should be playing.
        EXPECT_EQ(a->isPlaying(), *c.playing != 0);
    }
}

TEST_F(LegacyAnimationTest, AClipThatDoesNotLoopEndsAfterItsLength) {
    LegacyAnimation* a = make(false);
    EXPECT_TRUE(a->play());
    EXPECT_TRUE(a->isPlaying("open"));
    frames(3);
    EXPECT_TRUE(a->isPlaying());
    EXPECT_EQ(a->time(), 0.75f);
    // The fourth frame brings the time to 1.0, and reaching the length is enough to end the clip.
    frames(1);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_FALSE(a->isPlaying("open"));

    EXPECT_TRUE(a->play("flap"));
    frames(10);
    EXPECT_TRUE(a->isPlaying("flap"));
    // The time of a looping clip is not wrapped: ten frames give 2.5 although "flap" lasts 0.5.
    EXPECT_EQ(a->time(), 2.5f);
    a->play("flap");  // already playing: not rewound
    EXPECT_EQ(a->time(), 2.5f);
    a->play("open");  // another clip replaces it
    EXPECT_TRUE(a->isPlaying("open"));
    EXPECT_FALSE(a->isPlaying("flap"));
    a->stop();
    EXPECT_FALSE(a->isPlaying());
}

TEST_F(LegacyAnimationTest, UnknownClipsAndTimeScaleZero) {
    LegacyAnimation* a = make(false);
    LogCapture log;
    EXPECT_FALSE(a->play("close"));
    EXPECT_FALSE(a->play("close"));
    // Two failed calls leave one message, since the warning is not repeated for the same clip.
    EXPECT_EQ(log.count("no clip 'close'"), 1);
    // A default that is named but absent fails; it does not fall back to the first clip.
    a->defaultClip = "missing";
    EXPECT_FALSE(a->play());
    a->clips.clear();
    a->defaultClip.clear();
    EXPECT_FALSE(a->play());
    EXPECT_TRUE(log.contains("no default clip"));

    LegacyAnimation* b = make(true);
    w.time().timeScale = 0;
    // Eight frames would be 2 s at normal scale, enough to end "open".
    frames(8);
    EXPECT_TRUE(b->isPlaying("open"));
    EXPECT_EQ(b->time(), 0.f);
}

TEST_F(LegacyAnimationTest, DisablingStopsAndReenablingPlaysAgain) {
    LegacyAnimation* a = make(true);
    frames(2);
    a->object().setActive(false);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_EQ(AnimationSystem::of(w)->legacyCount(), 0u);
    a->object().setActive(true);
    EXPECT_TRUE(a->isPlaying("open"));
    EXPECT_EQ(a->time(), 0.f);
}

TEST_F(LegacyAnimationTest, ClipsLoadFromSceneFieldsAndPlayByMessage) {
    Json doc = Json::parse(R"({"objects": [{"id": 1, "name": "chute", "components": [
        {"type": "LegacyAnimation", "fields": {
          "clips": [{"name": "open", "length": 0.5}, {"name": "idle", "length": 2, "loop": true}],
          "defaultClip": "idle", "playAutomatically": false}}]}]})");
    AnimationSystem::install(w);
    AssetLibrary lib;
    ASSERT_EQ(loadSceneDocument(w, doc, "chute.scene.json", lib), std::nullopt);
    auto* a = w.find("chute")->getComponent<LegacyAnimation>();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->clips.size(), 2u);
    EXPECT_TRUE(a->clips[1].loop);
    EXPECT_FALSE(a->isPlaying());
    // The message carries no name, so the default "idle" plays although "open" is first in the
    // list.
    w.find("chute")->sendMessage("Play");
    EXPECT_TRUE(a->isPlaying("idle"));
    w.find("chute")->sendMessage("Stop");
    EXPECT_FALSE(a->isPlaying());
}

}  // namespace
}  // namespace pf
