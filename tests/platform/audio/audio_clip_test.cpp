// Clips: decoding WAV and OGG files written here with libsndfile, clips from samples, bad files, and clips
// named by scenes through the build list's "audioClip" assets.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/base/log.h"
#include "platform/scene/scene_manager.h"
#include "tests/platform/audio/audio_test_util.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace pf {
namespace {

using audiotest::NullAudioWorld;

// Writes sounds, build lists and scenes to a temporary directory and checks the clips that come
// out. sine() makes the samples, writeSound() encodes them through libsndfile, and
// AudioClip::load() decodes them for comparison with the source. load() reports failure as null
// plus an error string, while AudioClip::create() returns null and logs. The scene tests go
// through SceneManager, where the build list has to be loaded first because it supplies the assets
// that scene fields refer to by name.
class TempDir : public pf::test::TempDir {
  public:
    TempDir() : pf::test::TempDir("pf_audio") {}
};

// A sine of `frames` frames per channel, channel c at (c + 1) × 220 Hz so channels differ.
std::vector<float> sine(int frames, int channels, int rate) {
    // Widened before multiplying, so the product is not computed in int.
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    // Samples are interleaved: in stereo, frame 3 of channel 1 lands at index 3 * 2 + 1 = 7. The
    // peak of 0.5 stays inside the -1 to 1 range, so integer formats do not clip it.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(f) * channels + c] =
                0.5f * std::sin(2 * 3.14159265f * 220.f * (c + 1) * static_cast<float>(f) / rate);
    return data;
}

bool writeSound(const std::string& path, int format, const std::vector<float>& data, int channels, int rate) {
    // Zeroed so that the fields not set below hold no stray values when libsndfile reads the
    // struct.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // Null when the path cannot be created or the format, channels and rate do not go together.
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // sf_writef_float counts frames, not single values: 22050 stereo floats are 11025 frames.
    // Passing data.size() would read past the end of the buffer for stereo.
    const sf_count_t frames = static_cast<sf_count_t>(data.size() / channels);
    const bool ok = sf_writef_float(f, data.data(), frames) == frames;
    sf_close(f);
    return ok;
}

TEST(AudioClip, DecodesWavAndOggFiles) {
    struct Case {
        const char* file;
        int format;
        int channels, rate, frames;
        float tolerance;  // per sample; Vorbis is lossy
    };
    // The 16-bit tolerance of 1/16000 is about two quantisation steps of 1/32768, which leaves
    // room for rounding in both directions. Float WAV keeps the values, so its limit is far
    // tighter.
    const Case cases[] = {
        {"step.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 4000, 1.f / 16000},
        {"engine.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 22050, 11025, 1e-6f},
        {"music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 44100, 0.1f},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        const std::vector<float> written = sine(c.frames, c.channels, c.rate);
        ASSERT_TRUE(writeSound(path, c.format, written, c.channels, c.rate));

        std::string error;
        auto clip = AudioClip::load(path, error);
        ASSERT_NE(clip, nullptr) << error;
        // A clip loaded straight from a file is named after it without the extension, such as
        // "step" for step.wav.
        EXPECT_EQ(clip->name(), fs::path(c.file).stem().string());
        EXPECT_STREQ(clip->kind(), "audioClip");
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), c.rate);
        // samples() counts per channel: engine.wav gives 11025 here, while data() holds 22050
        // values.
        EXPECT_EQ(clip->samples(), c.frames);
        EXPECT_DOUBLE_EQ(clip->length(), static_cast<double>(c.frames) / c.rate);
        // Must stop the test on a mismatch, because the loop below indexes both arrays by the
        // written size.
        ASSERT_EQ(clip->data().size(), written.size());
        // Skip the codec's start-up edge; compare the middle of the sound.
        float worst = 0;
        // Covers the middle half; for the 4000 values of step.wav that is indices 1000 to 2999.
        for (size_t i = written.size() / 4; i < written.size() * 3 / 4; ++i)
            worst = std::max(worst, std::abs(clip->data()[i] - written[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(AudioClip, BadFilesFailWithTheFileNamed) {
    TempDir dir;
    const std::string garbage = dir.file("garbage.wav");
    {
        // The inner block closes the stream, so the bytes are on disk before load() opens the
        // file.
        std::ofstream out(garbage, std::ios::binary);
        // The opening RIFF tag matches a real WAV, so the failure has to come from what follows
        // it.
        out << "RIFF this is not a sound file at all, only some bytes";
    }
    const std::string empty = dir.file("empty.ogg");
    { std::ofstream out(empty, std::ios::binary); }
    // Three different failures: a malformed header, a file of zero bytes and a path that does not
    // exist.
    for (const std::string& path : {garbage, empty, dir.file("missing.wav")}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_EQ(AudioClip::load(path, error), nullptr);
        // rfind with position 0 can match only at the start, so the message must begin with the
        // path.
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    }
}

TEST(AudioClip, FromSamplesInCode) {
    // 16000 values in 2 channels make 8000 samples, and at 16000 Hz that lasts 0.5 s.
    auto clip = AudioClip::create("beep", std::vector<float>(8000 * 2, 0.25f), 2, 16000);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "beep");
    EXPECT_EQ(clip->samples(), 8000);
    EXPECT_DOUBLE_EQ(clip->length(), 0.5);
    // A clip with no samples is still valid as long as its channels and rate are positive. The
    // first clip is alive while the second is made, so the two serials must differ.
    EXPECT_NE(clip->serial(), AudioClip::create("beep", {}, 1, 8000)->serial());

    struct Bad {
        size_t samples;
        int channels, rate;
        const char* message;
    };
    // Each case breaks one argument and leaves the others usable, so the expected message has a
    // single cause. 9 values over 2 channels would leave half a frame.
    for (Bad b : {Bad{10, 0, 8000, "channels must be positive"}, Bad{10, 1, 0, "frequency must be positive"},
                  Bad{9, 2, 8000, "9 samples do not split into 2 channels"}}) {
        SCOPED_TRACE(b.message);
        // A new capture for each case keeps an earlier message from satisfying a later check.
        LogCapture log;
        EXPECT_EQ(AudioClip::create("bad", std::vector<float>(b.samples), b.channels, b.rate), nullptr);
        EXPECT_TRUE(log.contains(LogLevel::Error, std::string("'bad': ") + b.message));
    }
}

// The build list names clips as "audioClip" assets; scenes name them by asset name. The volume field is
// clamped at load.
TEST(AudioClip, ScenesNameClipsFromTheBuildList) {
    registerAudioTypes();
    TempDir dir;
    ASSERT_TRUE(
        writeSound(dir.file("horn.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, sine(4000, 1, 8000), 1, 8000));
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is read below.
    std::ofstream(dir.file("build.json")) << R"({"format": "citygame-build", "version": 1,
        "scenes": [{"name": "Street", "file": "street.scene.json"}],
        "assets": [{"kind": "audioClip", "name": "car_horn", "file": "horn.wav"}]})";
    std::ofstream(dir.file("street.scene.json")) << R"({"format": "citygame-scene", "version": 1,
        "objects": [
          {"id": 1, "name": "car", "components": [{"type": "AudioSource", "fields": {
            "clip": {"asset": "car_horn"}, "volume": 3.5, "loop": true, "playOnAwake": true,
            "spatialBlend": 1, "minDistance": 2, "maxDistance": 40}}]},
          {"id": 2, "name": "camera", "components": [{"type": "AudioListener"}]}]})";

    NullAudioWorld a;
    SceneManager& scenes = SceneManager::install(a.world);
    auto err = scenes.loadBuildList(dir.file("build.json"));
    ASSERT_FALSE(err) << *err;
    auto clip = scenes.assets().get<AudioClip>("car_horn");
    ASSERT_NE(clip, nullptr);
    // The asset name from the build list replaces the file stem, which would have been "horn".
    EXPECT_EQ(clip->name(), "car_horn");
    EXPECT_DOUBLE_EQ(clip->length(), 0.5);

    err = scenes.loadNow("Street");
    ASSERT_FALSE(err) << *err;
    auto* src = a.world.findObjectOfType<AudioSource>();
    ASSERT_NE(src, nullptr);
    // The source holds the very clip in the asset library, not a second decoded copy.
    EXPECT_EQ(src->clip.get(), clip.get());
    EXPECT_EQ(src->volume(), 1.f);
    EXPECT_FLOAT_EQ(src->minDistance, 2);
    // playOnAwake has taken effect by the time loadNow() returns, with no frame run in between.
    EXPECT_TRUE(src->isPlaying());
    ASSERT_NE(a.audio->listener(), nullptr);
    EXPECT_EQ(a.audio->listener()->object().name(), "camera");
    // Exactly one start reaches the backend, so loading the scene does not trigger the sound
    // twice.
    ASSERT_EQ(a.backend->count(AudioEvent::Play), 1u);
    EXPECT_EQ(a.backend->records(AudioEvent::Play)[0].clip, "car_horn");
}

TEST(AudioClip, ABuildListWithABadClipFailsNamingTheFile) {
    registerAudioTypes();
    TempDir dir;
    std::ofstream(dir.file("noise.ogg")) << "not vorbis";
    std::ofstream(dir.file("build.json")) << R"({"format": "citygame-build", "version": 1, "scenes": [],
        "assets": [{"kind": "audioClip", "name": "noise", "file": "noise.ogg"}]})";
    // A plain world is enough here, as decoding clips for the build list needs no audio backend.
    World w;
    SceneManager& scenes = SceneManager::install(w);
    auto err = scenes.loadBuildList(dir.file("build.json"));
    ASSERT_TRUE(err);
    // The error has to give both the asset name and the full path, so that either one leads to the
    // bad entry.
    EXPECT_NE(err->find("asset 'noise'"), std::string::npos) << *err;
    EXPECT_NE(err->find(dir.file("noise.ogg")), std::string::npos) << *err;
    // A clip that failed to decode is not left in the library under its name.
    EXPECT_EQ(scenes.assets().get<AudioClip>("noise"), nullptr);
}

}  // namespace
}  // namespace pf
