// The OpenAL backend on a loopback device (no sound card needed), or on the default device when loopback is
// missing: real mixing and panning, virtual voices for silent sources, clip uploads, the source budget and
// the fallback to the null backend. Skipped, with the reason, when no device opens.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/openal_audio_backend.h"
#include "platform/base/log.h"
#include "tests/platform/audio/audio_test_util.h"

namespace pf {
namespace {

using audiotest::tone;

// A loopback device when there is one, else the default playback device; null with the reasons.
std::unique_ptr<OpenALAudioBackend> openDevice(std::string& why, int maxSources = 64) {
    OpenALOptions loop;
    loop.loopback = true;
    loop.maxSources = maxSources;
    std::string loopError, deviceError;
    if (auto b = OpenALAudioBackend::open(loop, loopError)) return b;
    OpenALOptions dev;
    dev.maxSources = maxSources;
    if (auto b = OpenALAudioBackend::open(dev, deviceError)) return b;
    why = loopError + "; " + deviceError;
    return nullptr;
}

struct AlWorld {
    World world;
    AudioSystem* audio = nullptr;
    OpenALAudioBackend* al = nullptr;
    bool open(std::string& why, int maxSources = 64) {
        auto b = openDevice(why, maxSources);
        if (!b) return false;
        al = b.get();
        audio = &AudioSystem::install(world, std::move(b));
        Object* ear = world.createObject("camera");
        ear->addComponent<AudioListener>();
        return true;
    }
    AudioSource& source(const std::string& name, const std::shared_ptr<AudioClip>& clip, Vec3 at) {
        Object* o = world.createObject(name);
        o->transform().setPosition(at);
        auto* s = o->addComponent<AudioSource>();
        s->clip.ptr = clip;
        s->loop = true;
        s->spatialBlend = 1;
        return *s;
    }
    uint64_t voiceOf(const AudioSource& s) const {
        for (const AudioVoice& v : audio->lastVoices())
            if (v.source.get() == &s && v.kind == AudioVoiceKind::Source) return v.id;
        return 0;
    }
};

#define OPEN_OR_SKIP(w, maxSources)                                                    \
    do {                                                                               \
        std::string why_;                                                              \
        if (!(w).open(why_, maxSources)) GTEST_SKIP() << "No OpenAL device: " << why_; \
    } while (0)

// Root mean square of each channel of an interleaved stereo mix.
std::pair<double, double> rms(const std::vector<float>& mix) {
    double l = 0, r = 0;
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
        l += mix[i] * mix[i];
        r += mix[i + 1] * mix[i + 1];
    }
    const double n = static_cast<double>(mix.size() / 2);
    return {std::sqrt(l / n), std::sqrt(r / n)};
}

TEST(OpenALBackend, MixesA3DSourceOnTheSideItIsOn) {
    AlWorld w;
    OPEN_OR_SKIP(w, 64);
    if (!w.al->isLoopback()) GTEST_SKIP() << "No OpenAL loopback device: cannot read the mix back";
    AudioSource& s = w.source("radio", tone("hum", 1.0, 1, 440, 22050), {3, 0, 0});
    s.play();
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.al->liveSources(), 1);
    EXPECT_TRUE(w.al->isVoiceRendering(w.voiceOf(s)));

    struct Case {
        Vec3 at;
        bool louderOnRight;
    };
    // +x is the listener's right in our left-handed frame; a mirrored z would swap these.
    for (Case c : {Case{{3, 0, 0}, true}, Case{{-3, 0, 0}, false}, Case{{2, 0, 2}, true}}) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.z);
        s.transform().setPosition(c.at);
        w.world.frame(1.f / 60);
        std::vector<float> mix(2 * 4096);
        ASSERT_TRUE(w.al->render(mix.data(), 2048));  // lets gain and panning settle
        ASSERT_TRUE(w.al->render(mix.data(), 4096));
        auto [left, right] = rms(mix);
        EXPECT_GT(std::max(left, right), 0.01) << "the mix is silent";
        if (c.louderOnRight)
            EXPECT_GT(right, 1.5 * left);
        else
            EXPECT_GT(left, 1.5 * right);
    }

    // Master volume 0 and a stop both silence the mix.
    w.audio->setMasterVolume(0);
    w.world.frame(1.f / 60);
    std::vector<float> mix(2 * 2048);
    w.al->render(mix.data(), 2048);
    w.al->render(mix.data(), 2048);
    EXPECT_LT(std::max(rms(mix).first, rms(mix).second), 1e-4);
    EXPECT_EQ(w.al->liveSources(), 0);
    w.audio->setMasterVolume(1);
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.al->liveSources(), 1);
    s.stop();
    EXPECT_EQ(w.al->liveSources(), 0);
}

// About 150 looping sources in a city, nearly all silent: only the audible ones hold an OpenAL source.
TEST(OpenALBackend, SilentSourcesHoldNoOpenALSource) {
    AlWorld w;
    OPEN_OR_SKIP(w, 64);
    auto loop = tone("engine", 0.5, 1, 110, 22050);
    std::vector<AudioSource*> quiet, far, held, heard;
    for (int i = 0; i < 50; ++i) {
        AudioSource& s = w.source("idle car", loop, {static_cast<float>(i), 0, 5});
        s.setVolume(0);
        quiet.push_back(&s);
    }
    for (int i = 0; i < 50; ++i) {
        AudioSource& s = w.source("far car", loop, {0, 0, 100.f + i});
        s.maxDistance = 20;
        far.push_back(&s);
    }
    for (int i = 0; i < 48; ++i) {
        AudioSource& s = w.source("parked car", loop, {0, 0, 2});
        held.push_back(&s);
    }
    for (int i = 0; i < 2; ++i) heard.push_back(&w.source("near car", loop, {1, 0, 1}));
    for (auto* group : {&quiet, &far, &held, &heard})
        for (AudioSource* s : *group) s->play();
    for (AudioSource* s : held) s->setEnabled(false);
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.audio->voiceCount(), 150u);
    EXPECT_EQ(w.al->liveSources(), 2);
    for (AudioSource* s : heard) EXPECT_TRUE(w.al->isVoiceRendering(w.voiceOf(*s)));

    quiet[0]->setVolume(0.5f);
    far[0]->transform().setPosition({0, 0, 10});
    held[0]->setEnabled(true);
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.al->liveSources(), 5);

    heard[0]->transform().setPosition({0, 0, 600});  // beyond the default 500 m
    heard[1]->pitch = 0;
    held[0]->pause();
    EXPECT_EQ(w.al->liveSources(), 4);  // a pause goes quiet at once
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.al->liveSources(), 2);
    // Every one of them kept time while silent.
    EXPECT_GT(quiet[1]->time(), 0.0);
    EXPECT_TRUE(quiet[1]->isPlaying());
}

TEST(OpenALBackend, TheLoudestVoicesKeepTheSourceBudget) {
    AlWorld w;
    OPEN_OR_SKIP(w, 4);
    auto loop = tone("engine", 0.5, 1, 110, 22050);
    std::vector<AudioSource*> cars;
    for (int i = 0; i < 10; ++i) cars.push_back(&w.source("car", loop, {0, 0, 2.f + 3.f * i}));
    for (AudioSource* s : cars) s->play();
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.al->liveSources(), 4);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(w.al->isVoiceRendering(w.voiceOf(*cars[i])), i < 4) << "car " << i;

    // The farthest car drives up to the listener and takes the quietest one's source.
    cars[9]->transform().setPosition({0, 0, 1});
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.al->liveSources(), 4);
    EXPECT_TRUE(w.al->isVoiceRendering(w.voiceOf(*cars[9])));
    EXPECT_FALSE(w.al->isVoiceRendering(w.voiceOf(*cars[3])));
}

TEST(OpenALBackend, ClipsUploadOnFirstUseAndAreFreedWithTheirLastUser) {
    AlWorld w;
    OPEN_OR_SKIP(w, 64);
    auto shared = tone("step", 0.5, 1, 300, 22050);
    AudioSource& a = w.source("a", shared, {0, 0, 1});
    AudioSource& b = w.source("b", shared, {0, 0, 2});
    EXPECT_EQ(w.al->uploadedBuffers(), 0);
    a.play();
    b.play();
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.al->uploadedBuffers(), 1);
    w.audio->playOneShot2D(tone("click", 0.1, 2, 880, 22050));  // stereo, 2-D
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.al->uploadedBuffers(), 2);
    EXPECT_EQ(w.al->liveSources(), 3);

    // A non-looping one-shot ends by the service's clock and lets go of its source and, unheld, its clip.
    for (int i = 0; i < 10; ++i) w.world.frame(1.f / 60);
    EXPECT_EQ(w.audio->voiceCount(), 2u);
    EXPECT_EQ(w.al->liveSources(), 2);
    EXPECT_EQ(w.al->uploadedBuffers(), 1);

    a.clip.ptr = nullptr;
    b.clip.ptr = nullptr;
    a.stop();
    b.stop();
    shared.reset();
    w.world.frame(1.f / 60);
    EXPECT_EQ(w.al->liveSources(), 0);
    EXPECT_EQ(w.al->uploadedBuffers(), 0);
}

// Whatever this machine has, asking for OpenAL gives a working service and at most one log line.
TEST(OpenALBackend, FallsBackToTheNullBackendWithOneLine) {
    World w;
    LogCapture log;
    AudioSystem& audio = AudioSystem::install(w, "openal");
    const std::string name = audio.backendName();
    if (name == "null") {
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Info);
        EXPECT_NE(log.lines()[0].text.find("using the null backend"), std::string::npos);
    } else {
        EXPECT_EQ(name, "openal");
        EXPECT_FALSE(log.contains("null backend"));
    }
    audio.playOneShot2D(tone("click", 0.25));
    w.frame(0.25f);
    EXPECT_EQ(audio.voiceCount(), 0u);
}

}  // namespace
}  // namespace pf
