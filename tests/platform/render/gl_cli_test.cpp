// The game's screenshot run (offscreen GL, no display) on the boxes fixture, its flags and failures, and the
// plain refusal to open a window where there is no display.
#include <gtest/gtest.h>

#include <set>

#include "platform/render/image_io.h"
#include "tests/platform/render/gl_process.h"
#include "tests/platform/render/gl_test_util.h"

namespace pf {
namespace {

using gltest::linesOf;
using gltest::Pixel;
using gltest::RunResult;
using gltest::ScratchDir;

// Starts the built game as a child process and judges it by its exit status, its two output
// streams and the picture file it leaves. A test makes a ScratchDir and hands its flags to
// runCitygame, which puts the data folder in front, waits for the exit and reads both streams back
// from files in that directory. Runs in one directory have to follow one another, since each
// truncates the output files of the one before. Every run gets kNoDisplay, so a desktop session
// around the tests can't change the outcome.
const std::string kFixtures = CITY_FIXTURES;
const std::string kBuildList = kFixtures + "/render_boxes.build.json";
const std::string kBoxes = kFixtures + "/render_boxes.scene.json";

// The variables are removed in the forked child only; the test process keeps its own.
// SDL_VIDEODRIVER goes too, because it could pick an SDL driver that needs no display.
const gltest::EnvChanges kNoDisplay = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};

class GLCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running. Without it a missing binary
        // would only show as exit status 127 from the child.
        if (access(gltest::citygameExe().c_str(), X_OK) != 0)
            FAIL() << gltest::citygameExe() << " is missing: build the citygame target too";
    }
    void requireOffscreenGL() {
        // The probe creates a 4x4 context in this process and drops it again. A failure without a
        // message comes back as "unknown error", so an empty string can only mean success.
        const std::string why = gltest::offscreenUnavailableReason();
        if (!why.empty()) GTEST_SKIP() << "no offscreen OpenGL 3.3 core context from EGL: " << why;
    }
};

TEST_F(GLCliTest, AScreenshotRunWritesAPictureOfTheBoxesAtTheAskedSize) {
    requireOffscreenGL();
    struct Case {
        std::vector<std::string> size;
        int width, height;
    };
    // The first case passes no size flags and so pins the default size.
    const Case cases[] = {{{}, 1280, 720}, {{"--width", "320", "--height", "180"}, 320, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ScratchDir dir;
        std::vector<std::string> args = {"--build-list", kBuildList,           "--scene",  kBoxes,
                                         "--screenshot", dir.file("shot.png"), "--frames", "30"};
        args.insert(args.end(), c.size.begin(), c.size.end());
        RunResult r = gltest::runCitygame(dir, args, kNoDisplay);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // 30 frames at 1/60 s each make the 0.500 s. Searching backwards from position 0 can only
        // match at the start, so this is a prefix test.
        EXPECT_EQ(r.out.rfind("frames 30, simulated 0.500 s", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("screenshot " + dir.file("shot.png") + " (" + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + ")"),
                  std::string::npos)
            << r.out;

        Image img;
        std::string error;
        ASSERT_TRUE(readImageFile(dir.file("shot.png"), img, error)) << error;
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        std::set<uint32_t> colours;
        int reddish = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const Pixel p = gltest::pixelAt(img.rgba, img.width, x, y);
                colours.insert(static_cast<uint32_t>(p.r << 16 | p.g << 8 | p.b));
                if (p.r > 120 && p.g < 60 && p.b < 60) ++reddish;
                // ASSERT stops at the first pixel that isn't opaque; EXPECT could report up to
                // 1280 * 720 = 921600 failures.
                ASSERT_EQ(p.a, 255);
            }
        EXPECT_GT(colours.size(), 50u) << "shaded boxes, a fogged ground and the sky";
        // The limit grows with the picture: 2304 pixels at 1280x720, 144 at 320x180.
        EXPECT_GT(reddish, img.width * img.height / 400) << "the red box near the middle";
        // The top row is the camera's background colour: the sky.
        const Pixel sky = gltest::pixelAt(img.rgba, img.width, img.width / 2, img.height - 1);
        // 0.7 and 0.9 scale to 178.5 and 229.5, halfway between two byte values, so a tolerance of
        // 1 accepts either rounding.
        EXPECT_TRUE(sky.near(gltest::bytes(Color(0.55f, 0.7f, 0.9f, 1)), 1)) << sky;
    }
}

TEST_F(GLCliTest, TheSameScreenshotRunDrawsTheSamePicture) {
    requireOffscreenGL();
    ScratchDir dir;
    std::vector<std::string> images;
    for (const char* name : {"a.png", "b.png"}) {
        RunResult r =
            gltest::runCitygame(dir,
                                {"--build-list", kBuildList, "--scene", kBoxes, "--screenshot",
                                 dir.file(name), "--frames", "5", "--width", "200", "--height", "120"},
                                kNoDisplay);
        ASSERT_EQ(r.status, 0) << r.err;
        images.push_back(gltest::readFile(dir.file(name)));
    }
    // readFile gives an empty string for a file it can't open, so two missing pictures would pass
    // the comparison below.
    EXPECT_FALSE(images[0].empty());
    EXPECT_EQ(images[0], images[1]);
}

TEST_F(GLCliTest, WithoutADisplayAWindowRunIsRefusedPlainly) {
    ScratchDir dir;
    // The second run has no flags but the data folder that runCitygame adds, so the refusal must
    // not depend on a scene being named.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--scene", kBoxes, "--frames", "2"}, std::vector<std::string>{}}) {
        RunResult r = gltest::runCitygame(dir, args, kNoDisplay);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "citygame: no display; run with --headless (or --screenshot FILE)\n");
        EXPECT_EQ(r.out, "");
    }
    // Headless needs none.
    RunResult r = gltest::runCitygame(dir,
                                      {"--headless", "--scene", kBoxes, "--build-list", kBuildList,
                                       "--frames", "2", "--width", "64", "--height", "32"},
                                      kNoDisplay);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frames 2,", 0), 0u) << r.out;
}

TEST_F(GLCliTest, BadScreenshotAndSizeFlagsFailWithOneLine) {
    ScratchDir dir;
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string fragment;
        bool needsGL;
    };
    const Case cases[] = {
        {"screenshot without a file", {"--scene", kBoxes, "--screenshot"}, "--screenshot", false},
        {"zero width", {"--headless", "--scene", kBoxes, "--width", "0"}, "--width", false},
        {"height not a number", {"--headless", "--scene", kBoxes, "--height", "tall"}, "--height", false},
        {"width too large", {"--headless", "--scene", kBoxes, "--width", "20000"}, "--width", false},
        // The demo content's build list, used when none is given, lacks the fixture's materials too.
        {"scene without its assets", {"--scene", kBoxes, "--screenshot", dir.file("x.png")}, "unknown", true},
        {"screenshot into a missing folder",
         {"--build-list", kBuildList, "--scene", kBoxes, "--frames", "1", "--screenshot",
          dir.file("no/such/folder/shot.png")},
         "no/such/folder/shot.png",
         true},
        {"no frames to take a screenshot of",
         {"--build-list", kBuildList, "--scene", kBoxes, "--frames", "0", "--screenshot",
          dir.file("none.png")},
         "none.png",
         true},
    };
    // Probed once, ahead of the loop, because each probe builds a whole context.
    const bool haveGL = gltest::offscreenUnavailableReason().empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsGL && !haveGL) continue;  // these need a context to get as far as the screenshot
        RunResult r = gltest::runCitygame(dir, c.args, kNoDisplay);
        EXPECT_EQ(r.status, 2);
        // A final newline adds no empty entry, so one message ended by a newline counts as one
        // line.
        auto lines = linesOf(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("citygame: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.fragment), std::string::npos) << lines[0];
    }
    // The skip comes last so that the cases without GL are checked on every machine; a failure
    // they recorded still fails the test.
    if (!haveGL) GTEST_SKIP() << "the screenshot failures need an offscreen OpenGL context from EGL";
}

}  // namespace
}  // namespace pf
