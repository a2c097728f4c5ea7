// The game executable on the demo city driven by an input script, as a player at the touch HUD would
// drive it (the mouse is finger 0): a walk on the circle joystick, a camera turn by a drag, a run on the
// run button and a kick on the fire button; and a screenshot of the city with its HUD.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "platform/render/gl_backend.h"
#include "platform/render/image_io.h"
#include "tests/platform/render/gl_process.h"
#include "tests/support/dump_json.h"

namespace {

using Json = nlohmann::json;
using pf::gltest::RunResult;
using pf::gltest::ScratchDir;
using pf::test::component;
using pf::test::position;
using pf::test::rootNamed;
using pf::test::yawOf;

// The game's default screen, pixels; script positions are touch coordinates (origin bottom-left).
constexpr float kW = 1280, kH = 720;
constexpr double kFrameTime = 1.0 / 60;  // seconds, the headless default

// The script's phases, in frames. Each hold starts with a press and ends with the release.
struct Hold {
    int down, up;
    double seconds() const { return (up - down) * kFrameTime; }
};
constexpr Hold kWalkOut{30, 127};  // joystick: forward, east along the pavement past the shop counter
constexpr Hold kTurn{160, 200};    // a drag to the right across the middle band
constexpr int kTurnMoves = 30;     // frames of the drag that move the finger
constexpr float kTurnStep = 12;    // pixels per frame, enough for the fastest turn rate
constexpr Hold kWalkOn{220, 310};  // joystick again: forward, off the pavement into the street
constexpr Hold kRun{340, 385};     // the run button, on across the street
constexpr Hold kKick{420, 426};    // the fire button, unarmed
constexpr int kFrames = 500;

// The HUD places (screen fractions, y from the top) the script presses.
constexpr float kStickX = 150, kStickY = 200;  // inside the joystick's left half, left of the drag band
constexpr float kDragX = 700, kDragY = 432;    // in the drag band, right of the joystick's half
const pf::Vec2 kRunButton{0.21f, 0.61f};       // where the hub puts it with the default control option
const pf::Vec2 kFireButton{0.9f, 0.8f};

Json mouse(int frame, const char* action, float x, float y) {
    Json e{{"frame", frame}, {"mouse", action}, {"x", x}, {"y", y}};
    if (std::string(action) != "move") e["button"] = 0;
    return e;
}
Json release(int frame) {
    return {{"frame", frame}, {"mouse", "up"}, {"button", 0}};
}

// A press at a HUD place, held to its release.
void press(Json& events, const Hold& h, pf::Vec2 at) {
    events.push_back(mouse(h.down, "down", at.x * kW, kH - at.y * kH));
    events.push_back(release(h.up));
}
// The joystick takes the finger where it lands; moving it up then walks forward.
void stick(Json& events, const Hold& h) {
    events.push_back(mouse(h.down, "down", kStickX, kStickY));
    events.push_back(mouse(h.down + 1, "move", kStickX, kStickY + 100));
    events.push_back(release(h.up));
}

Json walkScript() {
    Json events = Json::array();
    events.push_back({{"frame", 0}, {"mouseAsFinger", true}});
    stick(events, kWalkOut);
    events.push_back(mouse(kTurn.down, "down", kDragX, kDragY));
    for (int i = 1; i <= kTurnMoves; ++i)
        events.push_back(mouse(kTurn.down + i, "move", kDragX + kTurnStep * static_cast<float>(i), kDragY));
    events.push_back(release(kTurn.up));
    stick(events, kWalkOn);
    press(events, kRun, kRunButton);
    press(events, kKick, kFireButton);
    return {{"version", 1}, {"comment", "walk, turn, run and kick in the demo city"}, {"events", events}};
}

TEST(CityWalk, AScriptedPlayerWalksTurnsRunsAndKicksWhereTheHudSendsHim) {
    ScratchDir dir;
    { std::ofstream(dir.file("walk.json")) << walkScript().dump(1); }
    RunResult r =
        pf::gltest::runCitygame(dir, {"--headless", "--scene", "City", "--input", dir.file("walk.json"),
                                      "--dump", dir.file("dump.json"), "--frames", std::to_string(kFrames)});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json dump = Json::parse(pf::gltest::readFile(dir.file("dump.json")), nullptr, false);
    ASSERT_TRUE(dump.is_object());
    ASSERT_EQ(dump["frame"], kFrames);
    const Json* start = rootNamed(dump, "House0Spawn");
    const Json* player = rootNamed(dump, "player");
    const Json* rig = rootNamed(dump, "Camera");
    ASSERT_TRUE(start && player && rig);

    // The drag turned the camera a quarter turn right: 30 moves of 12 px are each past the hub's cap of 2
    // (10 px on 1280), and the rig turns 50 * 0.03 * 2 = 3 degrees per frame at the unarmed turn rate 1.
    EXPECT_NEAR(yawOf(*start), 90, 0.1);
    EXPECT_NEAR(yawOf(*rig), 90 + 3 * kTurnMoves, 0.5);

    // The player moves at 4 m/s (the player always runs: speed 2 times the walking factor 2) for as long
    // as a finger holds the joystick or the run button, along the camera's heading: first along his start
    // heading (east, +x), then along the turned one (south, -z). The tolerance takes the speed-up and
    // slow-down at each end of a hold and the body swinging round to the new heading after the turn.
    constexpr float kSpeed = 4;
    const pf::Vec3 expected =
        pf::test::eastThenSouth(*start, kSpeed, kWalkOut.seconds(), kWalkOn.seconds() + kRun.seconds());
    const pf::Vec3 end = position(*player);
    EXPECT_LT(pf::distance(end, expected), 2.0f) << "ended at " << end.x << ", " << end.y << ", " << end.z
                                                 << "; expected " << expected.x << ", " << expected.z;
    EXPECT_NEAR(end.y, 0, 0.05) << "on the street";
    EXPECT_NEAR(yawOf(*player), yawOf(*rig), 5) << "the body turned to the camera's heading";

    // Standing still, the fire button with bare hands starts a fight, and the kick has played through
    // (the queue empties only once the animator has played the kick past its middle).
    const Json* man = component(*player, "sc_man");
    ASSERT_NE(man, nullptr);
    EXPECT_EQ((*man)["fields"]["doing"], "fight");
    EXPECT_TRUE((*man)["fields"]["kick"].empty());
    EXPECT_EQ((*man)["fields"]["death"], false);
}

// The demo city with its HUD renders offscreen into a picture of the asked size.
TEST(CityWalk, AScreenshotOfTheCityWithItsHudIsWritten) {
    std::string error;
    if (!pf::GLRenderBackend::createOffscreen(4, 4, error))
        GTEST_SKIP() << "no offscreen OpenGL 3.3 core context from EGL: " << error;
    ScratchDir dir;
    RunResult r = pf::gltest::runCitygame(dir, {"--scene", "City", "--frames", "10", "--width", "640",
                                                "--height", "360", "--screenshot", dir.file("city.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("screenshot " + dir.file("city.png") + " (640x360)"), std::string::npos) << r.out;
    pf::Image img;
    ASSERT_TRUE(pf::readImageFile(dir.file("city.png"), img, error)) << error;
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 360);
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
        colours.insert(static_cast<uint32_t>(img.rgba[i] << 16 | img.rgba[i + 1] << 8 | img.rgba[i + 2]));
    EXPECT_GT(colours.size(), 50u) << "shaded buildings, the street and the HUD";
}

}  // namespace
