// The audio service through the null backend: one-shots at a point and in 2-D, roll-off, master volume,
// pausing everything, finding the listener and choosing the backend.
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "tests/platform/audio/audio_test_util.h"

namespace pf {
namespace {

using audiotest::NullAudioWorld;
using audiotest::tone;

// Checks the service that turns play requests into voices: how loud each is at its distance from
// the listener, when it is held, and when it ends. Requests are recorded as they are made, and a
// frame then advances the clocks, places the listener and hands the voices with their attenuation
// to the null backend. Tests therefore read records straight after a call and voices only after a
// frame. Most distances lie along one axis, so the expected gains are simple fractions.
const AudioVoice* onlyVoice(const NullAudioWorld& a, AudioVoiceKind kind) {
    const AudioVoice* found = nullptr;
    for (const AudioVoice& v : a.backend->voices())
        if (v.kind == kind) {
            // A second match gives null as well, so a caller that expects one voice fails instead
            // of reading an arbitrary one.
            if (found) return nullptr;
            found = &v;
        }
    return found;
}

TEST(AudioRollOff, InverseFromMinDistanceBlendedAndCutBeyondMax) {
    struct Case {
        float distance, minDistance, maxDistance, blend, expected;
    };
    // The rows follow min / (min + blend × (distance - min)) with the distance raised to at least
    // min: 20 m with min 5 gives 5 / 20 = 0.25. Past the maximum the result is 0, except at blend
    // 0.
    const Case cases[] = {
        {0.5f, 1, 500, 1, 1},      // inside minDistance: full volume
        {2, 1, 500, 1, 0.5f},      // minDistance / distance
        {10, 1, 500, 1, 0.1f},     //
        {20, 5, 500, 1, 0.25f},    // reference distance is minDistance
        {500, 1, 500, 1, 0.002f},  // still heard at maxDistance
        {501, 1, 500, 1, 0},       // silent beyond it
        {3, 1, 500, 0.5f, 0.5f},   // 1 / (1 + 0.5 × (3 - 1))
        {900, 1, 500, 0, 1},       // plain 2-D: distance does not matter
        {2, 0, 500, 1, 0.005f},    // minDistance 0 counts as 1 cm
        {5, 10, 2, 1, 1},          // maxDistance below minDistance counts as minDistance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " m, min " << c.minDistance << ", max "
                                        << c.maxDistance << ", blend " << c.blend);
        EXPECT_NEAR(audioAttenuation(c.distance, c.minDistance, c.maxDistance, c.blend), c.expected, 1e-6);
    }
}

TEST(AudioSystem, ClipAtPointIsA3DOneShotWithRollOffFromOneMetre) {
    NullAudioWorld a;
    Object* ear = a.world.createObject("camera");
    ear->addComponent<AudioListener>();
    // Counted after the camera is made, so that a helper object created for a sound would show as
    // a difference.
    const size_t objects = a.world.objectCount();

    a.audio->playClipAtPoint(tone("cry", 1.0), {0, 0, 4}, 0.8f);
    a.audio->playClipAtPoint(tone("crash", 0.5), {3, 0, 0}, 2.6f);  // above 1: clamped
    EXPECT_EQ(a.world.objectCount(), objects);                      // no scene object
    const auto shots = a.backend->records(AudioEvent::PointOneShot);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].clip, "cry");
    EXPECT_EQ(shots[0].position, Vec3(0, 0, 4));
    EXPECT_FLOAT_EQ(shots[0].volume, 0.8f);
    // No AudioSource stands behind a sound played at a point, so the record has none to name.
    EXPECT_EQ(shots[0].source.get(), nullptr);
    EXPECT_FLOAT_EQ(shots[1].volume, 1.f);

    a.frames(1);
    ASSERT_EQ(a.backend->voices().size(), 2u);
    // Refers into the backend's list, so it is read only before the next frame renews that list.
    const AudioVoice& cry = a.backend->voices()[0];
    EXPECT_EQ(cry.kind, AudioVoiceKind::PointOneShot);
    EXPECT_FLOAT_EQ(cry.spatialBlend, 1);
    EXPECT_FLOAT_EQ(cry.minDistance, 1);
    EXPECT_FLOAT_EQ(cry.attenuation, 0.25f);
    // The listener sits at the origin, so the crash is 3 m away and gets 1 / 3; the cry at 4 m
    // gets 1 / 4.
    EXPECT_FLOAT_EQ(a.backend->voices()[1].attenuation, 1.f / 3.f);
    EXPECT_TRUE(cry.audible);

    a.frames(1);  // the 0.5 s crash ends
    ASSERT_EQ(a.backend->voices().size(), 1u);
    // Frames three and four bring the cry to its full 1 s.
    a.frames(2);
    EXPECT_TRUE(a.backend->voices().empty());
    EXPECT_EQ(a.backend->count(AudioEvent::End), 2u);
}

TEST(AudioSystem, OneShot2DIsNotPlacedAndIsHeardEverywhere) {
    NullAudioWorld a;
    Object* ear = a.world.createObject("camera");
    // Far enough away that distance would show in the attenuation if these sounds were placed in
    // the world.
    ear->transform().setPosition({1000, 0, 0});
    ear->addComponent<AudioListener>();
    a.audio->playOneShot2D(tone("click", 0.25), 0.6f);
    a.audio->playOneShot2D(tone("click", 0.25), 7.f);
    const auto clicks = a.backend->records(AudioEvent::OneShot2D);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_FLOAT_EQ(clicks[0].volume, 0.6f);
    EXPECT_FLOAT_EQ(clicks[1].volume, 1.f);
    // Half the clip's length. The helper's usual 0.25 s frame would end both clicks before their
    // voices could be looked at.
    a.world.frame(0.125f);
    for (const AudioVoice& v : a.backend->voices()) {
        EXPECT_EQ(v.kind, AudioVoiceKind::OneShot2D);
        EXPECT_FLOAT_EQ(v.spatialBlend, 0);
        EXPECT_FLOAT_EQ(v.attenuation, 1);
        EXPECT_TRUE(v.audible);
    }
    a.world.frame(0.125f);
    EXPECT_EQ(a.audio->voiceCount(), 0u);
}

TEST(AudioSystem, OneShotsWithoutAClipAreIgnored) {
    resetLogOnce();
    NullAudioWorld a;
    LogCapture log;
    a.audio->playClipAtPoint(nullptr, {}, 1);
    // An empty reference is refused just like a null pointer, with a message that names the call.
    a.audio->playOneShot2D(AudioClipRef{}, 1);
    EXPECT_TRUE(a.backend->records().empty());
    EXPECT_TRUE(log.contains("playClipAtPoint without a clip"));
    EXPECT_TRUE(log.contains("playOneShot2D without a clip"));
}

TEST(AudioSystem, MasterVolumeIsClampedAndSilencesEverything) {
    NullAudioWorld a;
    struct Case {
        float written, read;
    };
    // The order matters: the last case leaves the master volume at 0, and the silent radio below
    // relies on it.
    for (Case c : {Case{0.5f, 0.5f}, Case{3, 1}, Case{-2, 0}}) {
        a.audio->setMasterVolume(c.written);
        EXPECT_EQ(a.audio->masterVolume(), c.read);
    }
    AudioSource& s = a.source("radio", tone("song", 1.0));
    s.loop = true;
    s.play();
    a.frames(1);
    EXPECT_EQ(a.backend->masterVolume(), 0.f);
    EXPECT_FALSE(a.voiceOf(s)->audible);
    EXPECT_DOUBLE_EQ(s.time(), 0.25);  // silent, still playing

    // The setter reads back at once, but the backend's value and the voice's audible flag are
    // checked after the next frame.
    a.audio->setMasterVolume(0.7f);
    a.frames(1);
    EXPECT_FLOAT_EQ(a.backend->masterVolume(), 0.7f);
    EXPECT_TRUE(a.voiceOf(s)->audible);
}

// Pausing the listener holds every voice but 2-D one-shots; sources still read as playing.
TEST(AudioSystem, PauseHoldsWorldSoundsButNotGuiSounds) {
    NullAudioWorld a;
    AudioSource& s = a.source("radio", tone("song", 1.0));
    s.play();
    a.audio->playClipAtPoint(tone("cry", 1.0), {0, 0, 1});
    // Brings the radio and the cry to 0.25 s, the value both must still show while paused.
    a.frames(1);
    a.audio->setPaused(true);
    // Started while the pause is already on, and still advances to 0.25 in the next frame.
    a.audio->playOneShot2D(tone("click", 0.5));
    a.frames(1);
    // Unlike pause() on the source itself, the service's pause leaves isPlaying() true.
    EXPECT_TRUE(s.isPlaying());
    EXPECT_DOUBLE_EQ(s.time(), 0.25);
    EXPECT_TRUE(a.voiceOf(s)->suspended);
    ASSERT_NE(onlyVoice(a, AudioVoiceKind::PointOneShot), nullptr);
    EXPECT_DOUBLE_EQ(onlyVoice(a, AudioVoiceKind::PointOneShot)->time, 0.25);
    ASSERT_NE(onlyVoice(a, AudioVoiceKind::OneShot2D), nullptr);
    EXPECT_DOUBLE_EQ(onlyVoice(a, AudioVoiceKind::OneShot2D)->time, 0.25);
    // The click reaches its 0.5 s in the first of these frames and ends. The other two are held at
    // 0.25 and stay as the two voices counted below.
    a.frames(4);  // long past the end of every clip
    EXPECT_EQ(onlyVoice(a, AudioVoiceKind::OneShot2D), nullptr);
    EXPECT_EQ(a.audio->voiceCount(), 2u);

    a.audio->setPaused(false);
    a.frames(1);
    EXPECT_DOUBLE_EQ(s.time(), 0.5);
}

TEST(AudioSystem, ListenerIsTheFirstEnabledInSceneOrder) {
    resetLogOnce();
    NullAudioWorld a;
    AudioSource& s = a.source("src", tone("song", 1.0), {0, 0, 10});
    s.spatialBlend = 1;
    s.loop = true;
    s.play();
    a.frames(1);
    EXPECT_EQ(a.audio->listener(), nullptr);  // none: heard from the origin
    EXPECT_EQ(a.backend->listener().position, Vec3(0, 0, 0));
    // 10 m from the origin gives 1 / 10. The listeners added next stand at z 8 and 6, so the gain
    // shows which one is used: 1 / 2 or 1 / 4.
    EXPECT_FLOAT_EQ(a.voiceOf(s)->attenuation, 0.1f);

    Object* first = a.world.createObject("first");
    first->transform().setPosition({0, 0, 8});
    auto* l1 = first->addComponent<AudioListener>();
    Object* second = a.world.createObject("second");
    second->transform().setPosition({0, 0, 6});
    // A quarter turn about y swings the forward direction from +z to +x, which the forward.x check
    // below reads.
    second->transform().setEulerAngles({0, 90, 0});
    auto* l2 = second->addComponent<AudioListener>();

    // Set up before the first lookup with two listeners, because that lookup writes the warning.
    LogCapture log;
    EXPECT_EQ(a.audio->listener(), l1);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Several audio listeners"));
    a.frames(1);
    EXPECT_FLOAT_EQ(a.voiceOf(s)->attenuation, 0.5f);

    l1->setEnabled(false);
    // The lookup follows the enabled state at once; the backend's listener and the attenuation
    // follow at the frame.
    EXPECT_EQ(a.audio->listener(), l2);
    a.frames(1);
    EXPECT_EQ(a.backend->listener().listener.get(), l2);
    EXPECT_NEAR(a.backend->listener().forward.x, 1, 1e-5);
    EXPECT_FLOAT_EQ(a.voiceOf(s)->attenuation, 0.25f);

    // The first listener is still disabled, so nothing is left to hear with once the second is
    // gone.
    a.world.destroy(second);
    a.frames(1);
    EXPECT_EQ(a.audio->listener(), nullptr);
}

TEST(AudioSystem, ChoosesTheBackendByNameOnce) {
    {
        World w;
        EXPECT_STREQ(AudioSystem::install(w, "null").backendName(), "null");
        EXPECT_STREQ(AudioSystem::install(w, "openal").backendName(), "null");  // the first install wins
        // Both calls give the same service, so installing again is also a way to reach the one
        // already there.
        EXPECT_EQ(AudioSystem::of(w), &AudioSystem::install(w));
    }
    {
        World w;
        LogCapture log;
        // An unknown name does not fail: the world gets the null backend and a warning that quotes
        // the name.
        EXPECT_STREQ(AudioSystem::install(w, "speakers").backendName(), "null");
        EXPECT_TRUE(log.contains(LogLevel::Warning, "unknown backend 'speakers'"));
    }
    {
        // Installed on first use by a component.
        World w;
        Object* o = w.createObject("src");
        o->addComponent<AudioSource>();
        // Adding the component is enough; no sound has been played.
        EXPECT_NE(AudioSystem::of(w), nullptr);
    }
}

TEST(AudioSystem, OneShotsOutliveTheirCallerAndAreNotScaledByGameTime) {
    NullAudioWorld a;
    a.world.time().timeScale = 0;
    Object* o = a.world.createObject("shooter");
    // The position is passed as it is now, so the sound needs nothing from the shooter destroyed
    // on the next line.
    a.audio->playClipAtPoint(tone("bang", 0.5), o->transform().position());
    a.world.destroy(o);
    a.frames(1);
    EXPECT_EQ(a.audio->voiceCount(), 1u);
    // 2 × 0.25 s ends the 0.5 s clip, although game time has not moved at this time scale.
    a.frames(1);
    EXPECT_EQ(a.audio->voiceCount(), 0u);
}

// Long headless runs keep only the latest records.
TEST(AudioSystem, NullBackendKeepsTheLatestRecords) {
    NullAudioWorld a;
    a.backend->setRecordLimit(3);
    for (const char* name : {"a", "b", "c", "d", "e"}) a.audio->playOneShot2D(tone(name, 0.25));
    ASSERT_EQ(a.backend->records().size(), 3u);
    // Five records against a limit of 3: "a" and "b" are dropped as the oldest, which leaves "c"
    // in front.
    EXPECT_EQ(a.backend->records().front().clip, "c");
    EXPECT_EQ(a.backend->droppedRecords(), 2u);
    EXPECT_EQ(a.audio->voiceCount(), 5u);  // the record is only a record
}

}  // namespace
}  // namespace pf
