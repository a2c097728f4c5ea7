// The run-time audio sources of a car: placed on a child of their owner, fully 3-D, and removed after
// their clip when asked (at once without a clip).
#include "carcontroller/KelvoCreateAudioSource.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/math/quat.h"
#include "tests/support/game_world.h"

namespace city {
namespace {

using test::GameWorld;

// Makes a source on an owner that is moved and turned, checks its pose and settings at once, then
// runs frames to see whether its object is still there. Each case fixes whether there is a clip
// and which flags are passed, and from these follows how long the object lives.
TEST(KelvoCreateAudioSource, MakesAChildSourceAndRemovesItWhenAsked) {
    struct Case {
        const char* what;
        bool withClip, loop, playNow, remove;
        int framesAlive;  // frames the object outlives its making; -1: it stays
    };
    const Case cases[] = {
        {"a one-shot stays for its clip", true, false, true, true, 30},
        {"a one-shot without a clip goes at once", false, false, true, true, 0},
        {"a loop stays", true, true, true, false, -1},
        {"a source made to play later stays silent", true, false, false, false, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GameWorld g;
        pf::Object* owner = g.world.createObject("Car");
        owner->transform().setPosition({3, 1, -2});
        // With the owner turned as well as moved, a child left at the world's origin or facing
        // would fail the pose checks.
        owner->transform().setRotation(pf::Quat::euler({0, 90, 0}));
        pf::AudioClipRef clip;
        // 4000 samples of one channel at 8000 a second last half a second, which is the 30 frames
        // of the one-shot case.
        if (k.withClip) clip = {pf::AudioClip::create("beep", std::vector<float>(4000, 0.f), 1, 8000)};
        pf::AudioSource* s = KelvoCreateAudioSource::NewAudioSource(*owner, "Beep", 2, 0.7f, clip, k.loop,
                                                                    k.playNow, k.remove);
        ASSERT_NE(s, nullptr);
        pf::Transform& t = s->transform();
        EXPECT_EQ(t.parent(), &owner->transform());
        EXPECT_EQ(t.object().name(), "Beep");
        EXPECT_NEAR((t.position() - owner->transform().position()).length(), 0, 1e-5f);
        EXPECT_NEAR(pf::angle(t.rotation(), owner->transform().rotation()), 0, 1e-3f);
        EXPECT_FLOAT_EQ(s->minDistance, 2);
        EXPECT_FLOAT_EQ(s->volume(), 0.7f);
        EXPECT_FLOAT_EQ(s->spatialBlend, 1);
        EXPECT_EQ(s->loop, k.loop);
        EXPECT_EQ(s->clip.ptr, clip.ptr);
        EXPECT_EQ(s->isPlaying(), k.playNow && k.withClip);
        // Even immediate removal shows only after a frame, so the case with 0 frames is checked
        // after this one.
        g.frames(1);
        if (k.framesAlive < 0) {
            // A second in all, twice the clip's length, so a removal timed by the clip would have
            // happened by now.
            g.frames(60);
            EXPECT_NE(owner->transform().find("Beep"), nullptr);
            continue;
        }
        if (k.framesAlive > 0) {
            EXPECT_NE(owner->transform().find("Beep"), nullptr);
            g.frames(k.framesAlive);
        }
        EXPECT_EQ(owner->transform().find("Beep"), nullptr);
    }
}

}  // namespace
}  // namespace city
