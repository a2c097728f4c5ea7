// Audio sources through the null backend: play state, the clock (unscaled time × pitch), pause, volume
// clamping, disabled sources, clip changes, one-shots on a source and what the backend records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/log.h"
#include "tests/platform/audio/audio_test_util.h"

namespace pf {
namespace {

using audiotest::NullAudioWorld;
using audiotest::tone;

// Drives an AudioSource through its calls and frames, then checks it from two sides: what the
// source reads back and what the null backend holds. Each call acts on the source at once and is
// recorded at once, while the backend's voice list is renewed at the end of a frame, so a test
// runs a frame before it looks a voice up. Frames last 0.25 s, which keeps the expected times
// exact sums. Each test builds its own world, so record counts and frame numbers start afresh.
TEST(AudioSource, PlayAndStopAreRecordedAndReadBack) {
    NullAudioWorld a;
    AudioSource& s = a.source("radio", tone("song", 1.0), {1, 2, 3});
    s.setVolume(0.5f);
    s.pitch = 1.5f;
    EXPECT_FALSE(s.isPlaying());

    s.play();
    EXPECT_TRUE(s.isPlaying());
    ASSERT_EQ(a.backend->count(AudioEvent::Play), 1u);
    // Held as a copy because its voice id is compared with the Stop record further down.
    const AudioRecord play = a.backend->records(AudioEvent::Play)[0];
    EXPECT_EQ(play.clip, "song");
    EXPECT_EQ(play.object, "radio");
    EXPECT_EQ(play.source.get(), &s);
    EXPECT_EQ(play.position, Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(play.volume, 0.5f);
    EXPECT_FLOAT_EQ(play.pitch, 1.5f);

    a.frames(1);
    EXPECT_TRUE(s.isPlaying());
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0);
    EXPECT_EQ(s.playingClip(), nullptr);
    ASSERT_EQ(a.backend->count(AudioEvent::Stop), 1u);
    EXPECT_EQ(a.backend->records(AudioEvent::Stop)[0].voice, play.voice);
    // The stop is already recorded, but the backend still lists the voices of the last frame end;
    // this frame renews the list.
    a.frames(1);
    EXPECT_TRUE(a.backend->voices().empty());
    s.stop();  // stopping a stopped source records nothing
    EXPECT_EQ(a.backend->count(AudioEvent::Stop), 1u);
}

// A sound asked for between frames first advances in the next frame, by the unscaled frame time × pitch.
TEST(AudioSource, ClipEndsAfterItsLengthScaledByPitch) {
    struct Case {
        float pitch;
        int framesToEnd;  // of 0.25 s, for a 1 s clip
    };
    for (Case c : {Case{1, 4}, Case{2, 2}, Case{0.5f, 8}, Case{4, 1}}) {
        SCOPED_TRACE(c.pitch);
        // A new world for each pitch: the End count and the frame number checked below would
        // otherwise carry over from the case before.
        NullAudioWorld a;
        AudioSource& s = a.source("src", tone("beep", 1.0));
        s.pitch = c.pitch;
        s.play();
        // Stops one frame short of the end. At pitch 0.5 that is 7 frames and 0.25 × 0.5 × 7 =
        // 0.875 s of clip; at pitch 4 it is no frame at all, so the time is still 0.
        a.frames(c.framesToEnd - 1);
        EXPECT_TRUE(s.isPlaying());
        EXPECT_DOUBLE_EQ(s.time(), 0.25 * c.pitch * (c.framesToEnd - 1));
        EXPECT_EQ(a.backend->count(AudioEvent::End), 0u);
        a.frames(1);
        EXPECT_FALSE(s.isPlaying());
        ASSERT_EQ(a.backend->count(AudioEvent::End), 1u);
        EXPECT_EQ(a.backend->records(AudioEvent::End)[0].frame, static_cast<uint64_t>(c.framesToEnd));
    }
}

TEST(AudioSource, LoopingNeverEndsAndTimeWraps) {
    NullAudioWorld a;
    AudioSource& s = a.source("engine", tone("idle", 1.0));
    s.loop = true;
    s.play();
    a.frames(10);  // 2.5 s
    EXPECT_TRUE(s.isPlaying());
    // Two whole passes of the 1 s clip are dropped from 2.5 s, which leaves 0.5 s.
    EXPECT_DOUBLE_EQ(s.time(), 0.5);
    EXPECT_EQ(a.backend->count(AudioEvent::End), 0u);
    // Turning the loop off lets the current pass finish.
    s.loop = false;
    // The wrapped clock goes on from 0.5 to 0.75 here and reaches 1.0 in the next frame, where the
    // pass ends.
    a.frames(1);
    EXPECT_TRUE(s.isPlaying());
    a.frames(1);
    EXPECT_FALSE(s.isPlaying());
}

TEST(AudioSource, PitchZeroHoldsTheSoundStill) {
    NullAudioWorld a;
    AudioSource& s = a.source("engine", tone("idle", 1.0));
    s.pitch = 0;
    s.play();
    // 5 s of frames, five times the clip's length, so a clock that moved at all would show.
    a.frames(20);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0);
    // A held sound keeps its voice in the backend's list; it is marked suspended and inaudible
    // instead of being removed.
    const AudioVoice* v = a.voiceOf(s);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->suspended);
    EXPECT_FALSE(v->audible);
    s.pitch = -3;  // counts as 0
    a.frames(2);
    EXPECT_EQ(s.time(), 0.0);
    s.pitch = 1;
    // No second play() is needed: the clock sets off from 0 as soon as the pitch is positive, 0.25
    // × 1 in one frame.
    a.frames(1);
    EXPECT_DOUBLE_EQ(s.time(), 0.25);
}

TEST(AudioSource, AudioKeepsPlayingAtTimeScaleZero) {
    NullAudioWorld a;
    // Game time stands still at this scale, so only the unscaled frame time can move the sound: 3
    // × 0.25 = 0.75 s, and the fourth frame ends it.
    a.world.time().timeScale = 0;
    AudioSource& s = a.source("menu music", tone("tune", 1.0));
    s.play();
    a.frames(3);
    EXPECT_EQ(a.world.time().time, 0.0);
    EXPECT_DOUBLE_EQ(s.time(), 0.75);
    a.frames(1);
    EXPECT_FALSE(s.isPlaying());
}

TEST(AudioSource, VolumeIsClampedWhenWritten) {
    struct Case {
        float written, read;
    };
    NullAudioWorld a;
    AudioSource& s = a.source("src", tone("beep", 1.0));
    // NaN needs a case of its own, since it compares false with both bounds and a plain min/max
    // clamp can let it through; here it must read as 0, while infinity clamps to 1.
    for (Case c : {Case{0.25f, 0.25f}, Case{2, 1}, Case{-1, 0}, Case{1, 1}, Case{0, 0},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0},
                   Case{std::numeric_limits<float>::infinity(), 1}}) {
        SCOPED_TRACE(c.written);
        s.setVolume(c.written);
        EXPECT_EQ(s.volume(), c.read);
    }
}

// The registered field (scene loads, clones, edit tools) bypasses the setter; the next sync clamps it.
TEST(AudioSource, VolumeWrittenThroughTheFieldIsClampedAtSync) {
    NullAudioWorld a;
    AudioSource& s = a.source("src", tone("beep", 1.0));
    s.loop = true;
    s.play();
    // Finds the field by its registered name, so renaming it there breaks this lookup.
    const FieldInfo* f = typeOf<AudioSource>().field("volume");
    ASSERT_NE(f, nullptr);
    ReadCtx ctx;
    ASSERT_TRUE(f->read(Json(3.5), static_cast<Component*>(&s), ctx));
    // The raw value stays visible until a frame runs. The sync then corrects the source itself as
    // well as the voice, which is why both are read after the frame.
    EXPECT_EQ(s.volume(), 3.5f);
    a.frames(1);
    EXPECT_EQ(s.volume(), 1.f);
    ASSERT_NE(a.voiceOf(s), nullptr);
    EXPECT_EQ(a.voiceOf(s)->volume, 1.f);
}

TEST(AudioSource, MuteSilencesWithoutStopping) {
    NullAudioWorld a;
    AudioSource& s = a.source("src", tone("beep", 1.0));
    s.loop = true;
    s.mute = true;
    s.play();
    a.frames(2);
    EXPECT_TRUE(s.isPlaying());
    // The clock runs on under mute, 2 × 0.25 s, so unmuting continues at the place the sound would
    // have reached.
    EXPECT_DOUBLE_EQ(s.time(), 0.5);
    EXPECT_FALSE(a.voiceOf(s)->audible);
    s.mute = false;
    a.frames(1);
    EXPECT_TRUE(a.voiceOf(s)->audible);
}

// Disabling the component or deactivating its object: silent, the clock stands still, and it resumes.
TEST(AudioSource, DisabledSourceIsSilentAndDoesNotAdvance) {
    for (bool viaObject : {false, true}) {
        SCOPED_TRACE(viaObject ? "object inactive" : "component disabled");
        NullAudioWorld a;
        AudioSource& s = a.source("voice", tone("talk", 1.0));
        s.play();
        a.frames(1);
        if (viaObject)
            s.object().setActive(false);
        else
            s.setEnabled(false);
        // Reads false at once, before any frame has run.
        EXPECT_FALSE(s.isPlaying());
        // 2 s would outlast the 1 s clip twice over; the clock has to stay at the 0.25 s reached
        // before, with no End record.
        a.frames(8);
        EXPECT_DOUBLE_EQ(s.time(), 0.25);
        const AudioVoice* v = a.voiceOf(s);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->suspended);
        EXPECT_FALSE(v->audible);
        EXPECT_EQ(a.backend->count(AudioEvent::End), 0u);

        if (viaObject)
            s.object().setActive(true);
        else
            s.setEnabled(true);
        // Playing again without another play(): the request survives the disabled spell, and the
        // next frame adds 0.25 to the held 0.25.
        EXPECT_TRUE(s.isPlaying());
        a.frames(1);
        EXPECT_DOUBLE_EQ(s.time(), 0.5);
        EXPECT_TRUE(a.voiceOf(s)->audible);
    }
}

TEST(AudioSource, PlayOnADisabledSourceIsIgnoredAndLoggedOnce) {
    // The memory of messages already logged is shared between tests, so it is cleared first; a
    // line counted below could otherwise have been used up earlier.
    resetLogOnce();
    NullAudioWorld a;
    AudioSource& s = a.source("seat voice", tone("talk", 1.0));
    s.setEnabled(false);
    LogCapture log;
    s.play();
    s.play();
    s.playOneShot(tone("cough", 0.5));
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(a.backend->count(AudioEvent::Play), 0u);
    EXPECT_EQ(a.backend->count(AudioEvent::OneShot), 0u);
    // Two calls to play() give one line. The one-shot has a message of its own, which is counted
    // apart from it.
    EXPECT_EQ(log.count("'seat voice' is disabled or inactive: play ignored"), 1);
    EXPECT_EQ(log.count("'seat voice' is disabled or inactive: playOneShot ignored"), 1);
}

TEST(AudioSource, PlayWithoutAClipDoesNothing) {
    resetLogOnce();
    NullAudioWorld a;
    AudioSource& s = a.source("empty", nullptr);
    LogCapture log;
    s.play();
    EXPECT_FALSE(s.isPlaying());
    // No record of any kind is left, not just no Play.
    EXPECT_TRUE(a.backend->records().empty());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "'empty' has no clip"));
}

TEST(AudioSource, PauseHoldsTimeAndUnPauseResumes) {
    NullAudioWorld a;
    AudioSource& s = a.source("src", tone("song", 1.0));
    s.play();
    a.frames(1);
    s.pause();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(s.isPaused());
    // 1.5 s, longer than the whole clip, so a clock that ran on under the pause would have ended
    // the sound.
    a.frames(6);
    EXPECT_DOUBLE_EQ(s.time(), 0.25);
    EXPECT_TRUE(a.voiceOf(s)->suspended);
    s.unPause();
    EXPECT_TRUE(s.isPlaying());
    a.frames(1);
    EXPECT_DOUBLE_EQ(s.time(), 0.5);
    EXPECT_EQ(a.backend->count(AudioEvent::Pause), 1u);
    EXPECT_EQ(a.backend->count(AudioEvent::UnPause), 1u);

    // play() on a paused source restarts from 0.
    s.pause();
    s.play();
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0);
}

TEST(AudioSource, PlayRestartsAndAClipChangeWaitsForPlay) {
    NullAudioWorld a;
    auto first = tone("first", 1.0);
    auto second = tone("second", 2.0);
    AudioSource& s = a.source("src", first);
    s.play();
    a.frames(2);
    // Taken as a number, not as a pointer to the voice, because the voice list is renewed by the
    // frames that follow.
    const uint32_t restarts = a.voiceOf(s)->restarts;

    s.clip.ptr = second;
    // The new clip is only assigned. The first one plays on from 0.5 to 0.75.
    a.frames(1);
    EXPECT_EQ(s.playingClip(), first);
    EXPECT_DOUBLE_EQ(s.time(), 0.75);

    // Now the assigned clip is picked up, and both the clip and the time read back changed before
    // the next frame.
    s.play();
    EXPECT_EQ(s.playingClip(), second);
    EXPECT_EQ(s.time(), 0.0);
    a.frames(1);
    EXPECT_EQ(a.voiceOf(s)->clip, second);
    // The count goes up on the source's voice, which tells the backend to start over even though
    // the source was already playing.
    EXPECT_EQ(a.voiceOf(s)->restarts, restarts + 1);
    // The restart keeps one voice: the first clip's pass does not end on its own.
    a.frames(6);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(a.backend->count(AudioEvent::End), 0u);
    // The eighth frame after the restart: 8 × 0.25 = 2 s, the length of the second clip. The first
    // clip had 0.25 s left and would have ended in the first of them.
    a.frames(1);
    EXPECT_FALSE(s.isPlaying());
    const auto plays = a.backend->records(AudioEvent::Play);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].clip, "first");
    EXPECT_EQ(plays[1].clip, "second");
}

TEST(AudioSource, SeekMovesTheClock) {
    NullAudioWorld a;
    AudioSource& s = a.source("src", tone("song", 2.0));
    s.setTime(1.0);  // not playing: ignored
    EXPECT_EQ(s.time(), 0.0);
    s.play();
    s.setTime(1.5);
    EXPECT_DOUBLE_EQ(s.time(), 1.5);
    s.setTime(-4);
    EXPECT_EQ(s.time(), 0.0);
    s.setTime(9);  // clamped to the end: ends at the next frame
    // Reaching the end by a seek does not end the sound by itself; the time reads 2.0 until a
    // frame runs.
    EXPECT_DOUBLE_EQ(s.time(), 2.0);
    a.frames(1);
    EXPECT_FALSE(s.isPlaying());
}

TEST(AudioSource, OneShotFollowsTheSourceAndCountsAsPlaying) {
    NullAudioWorld a;
    AudioSource& s = a.source("car", tone("engine", 1.0), {5, 0, 0});
    s.setVolume(0.5f);
    s.pitch = 2;
    s.spatialBlend = 1;
    s.playOneShot(tone("starter", 1.0), 4.f);  // scale clamped to 1
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0);  // the own clip is not playing
    ASSERT_EQ(a.backend->count(AudioEvent::OneShot), 1u);
    const AudioRecord r = a.backend->records(AudioEvent::OneShot)[0];
    EXPECT_EQ(r.clip, "starter");
    // The source's 0.5 times the clamped scale of 1. Unclamped, the scale of 4 would have given 2.
    EXPECT_FLOAT_EQ(r.volume, 0.5f);
    EXPECT_EQ(r.position, Vec3(5, 0, 0));

    // Moved after the start: the record above keeps the starting place, while the voice takes the
    // new one at the frame end.
    s.transform().setPosition({7, 0, 0});
    s.loop = true;  // one-shots never loop
    a.frames(1);
    const AudioVoice* v = a.voiceOf(s, AudioVoiceKind::SourceOneShot);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->position, Vec3(7, 0, 0));
    EXPECT_FALSE(v->loop);
    EXPECT_FLOAT_EQ(v->spatialBlend, 1);
    a.frames(1);  // pitch 2: 1 s of clip in 0.5 s
    EXPECT_FALSE(s.isPlaying());

    // stop() ends one-shots too; a scale of 0.5 halves the source's volume.
    s.playOneShot(tone("horn", 1.0), 0.5f);
    s.playOneShot(tone("horn", 1.0), 0.5f);
    EXPECT_FLOAT_EQ(a.backend->records(AudioEvent::OneShot).back().volume, 0.25f);
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    // One Stop for each horn. The starter ran out by itself and the source's own clip was not
    // played, so neither adds one.
    EXPECT_EQ(a.backend->count(AudioEvent::Stop), 2u);
}

TEST(AudioSource, PlayOnAwakeStartsWhenTheSourceBecomesActive) {
    NullAudioWorld a;
    Object* o = a.world.createObject("speaker");
    // Inactive before the component is added, so that the clip and playOnAwake are both set by the
    // time the source first becomes active.
    o->setActive(false);
    auto* s = o->addComponent<AudioSource>();
    s->clip.ptr = tone("jingle", 1.0);
    s->playOnAwake = true;
    s->loop = true;
    EXPECT_FALSE(s->isPlaying());
    o->setActive(true);
    EXPECT_TRUE(s->isPlaying());
    a.frames(1);
    // Re-enabling resumes rather than restarting.
    s->setEnabled(false);
    s->setEnabled(true);
    EXPECT_DOUBLE_EQ(s->time(), 0.25);
    // Still the single Play from the first activation.
    EXPECT_EQ(a.backend->count(AudioEvent::Play), 1u);
}

TEST(AudioSource, DestroyingTheSourceStopsItsVoices) {
    NullAudioWorld a;
    AudioSource& s = a.source("doomed", tone("loop", 1.0));
    s.loop = true;
    s.play();
    s.playOneShot(tone("shot", 1.0));
    // Both voices have to reach the backend's list before they can be counted.
    a.frames(1);
    ASSERT_EQ(a.backend->voices().size(), 2u);
    // The effect is checked after one more frame, when neither the service nor the backend may
    // hold a voice.
    a.world.destroy(&s.object());
    a.frames(1);
    EXPECT_EQ(a.audio->voiceCount(), 0u);
    EXPECT_TRUE(a.backend->voices().empty());
    const auto stops = a.backend->records(AudioEvent::Stop);
    ASSERT_EQ(stops.size(), 2u);
    // The record still gives the object's name although the object is gone. The source's own clip
    // is stopped first, then its one-shot.
    EXPECT_EQ(stops[0].object, "doomed");
    EXPECT_EQ(stops[1].clip, "shot");
}

// Sounds started inside a frame have not played by that frame's end; between frames they have.
TEST(AudioSource, StartsInsideAFrameAdvanceFromTheNextFrame) {
    class Starter : public Component {
        PF_COMPONENT(Starter)
      public:
        static void reflect(TypeBuilder<Starter>&) {}
        void update() override {
            // Plays from inside the second frame. Had that frame counted, the time at its end
            // would be 0.25 and not 0.
            if (world().time().frameCount == 2) getComponent<AudioSource>()->play();
        }
    };
    NullAudioWorld a;
    AudioSource& s = a.source("src", tone("beep", 1.0));
    s.object().addComponent<Starter>();
    a.frames(2);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0);
    a.frames(1);
    EXPECT_DOUBLE_EQ(s.time(), 0.25);
}

TEST(AudioSource, OperationsByName) {
    NullAudioWorld a;
    AudioSource& s = a.source("src", tone("beep", 1.0));
    // The names are matched at run time, so renaming an operation breaks its callers here and not
    // at compile time. No frame runs in this test: each change of state has to show at once.
    EXPECT_TRUE(s.sendMessage("Play"));
    EXPECT_TRUE(s.isPlaying());
    EXPECT_TRUE(s.sendMessage("Pause"));
    EXPECT_TRUE(s.isPaused());
    EXPECT_TRUE(s.sendMessage("UnPause"));
    EXPECT_TRUE(s.sendMessage("Stop"));
    EXPECT_FALSE(s.isPlaying());
}

}  // namespace
}  // namespace pf
