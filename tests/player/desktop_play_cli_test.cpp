// The game executable on the demo city played from the keyboard and mouse by an input script, with the
// shipped bindings: a walk on W, a camera turn by a right-drag, a run on Shift+W, a press of the touch run
// button by the mouse, and a kick by a left click off the HUD. A broken bindings file in the data folder
// gives one line and the defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/math/vector.h"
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

constexpr float kW = 1280, kH = 720;  // the game's default screen, pixels
constexpr double kFrameTime = 1.0 / 60;

struct Hold {
    int down, up;
    double seconds() const { return (up - down) * kFrameTime; }
};
constexpr Hold kWalkOut{30, 127};     // W: east along the pavement past the shop counter
constexpr Hold kTurn{160, 200};       // the right button held, the mouse moved to the right
constexpr int kTurnMoves = 30;        // frames of the drag that move the mouse
constexpr float kTurnStep = 12;       // pixels per frame, past the hub's cap of 2
constexpr Hold kRunOn{220, 310};      // Shift + W off the pavement into the street
constexpr Hold kRunButton{340, 385};  // the touch run button, pressed with the left button
constexpr Hold kKick{420, 426};       // a left click in the middle of the screen, unarmed
constexpr int kFrames = 500;

const pf::Vec2 kRunButtonAt{0.21f, 0.61f};  // screen fractions, y from the top
constexpr float kDragX = 700, kDragY = 432;
constexpr float kClickX = 900, kClickY = 400;  // on no HUD control, right of the joystick's half

Json keyEvent(int frame, const char* key, bool down) {
    return {{"frame", frame}, {"key", key}, {"down", down}};
}
Json mouse(int frame, const char* action, float x, float y, int button) {
    Json e{{"frame", frame}, {"mouse", action}, {"x", x}, {"y", y}};
    if (std::string(action) != "move") e["button"] = button;
    return e;
}

Json playScript() {
    Json events = Json::array();
    events.push_back({{"frame", 0}, {"mouseAsFinger", true}});
    events.push_back(keyEvent(kWalkOut.down, "w", true));
    events.push_back(keyEvent(kWalkOut.up, "w", false));
    // The mouse is put in place first, so the press does not count the jump to it as a drag.
    events.push_back(mouse(kTurn.down - 1, "move", kDragX, kDragY, 1));
    events.push_back(mouse(kTurn.down, "down", kDragX, kDragY, 1));
    for (int i = 1; i <= kTurnMoves; ++i)
        events.push_back(
            mouse(kTurn.down + i, "move", kDragX + kTurnStep * static_cast<float>(i), kDragY, 1));
    events.push_back({{"frame", kTurn.up}, {"mouse", "up"}, {"button", 1}});
    events.push_back(keyEvent(kRunOn.down, "left shift", true));
    events.push_back(keyEvent(kRunOn.down, "w", true));
    events.push_back(keyEvent(kRunOn.up, "w", false));
    events.push_back(keyEvent(kRunOn.up, "left shift", false));
    events.push_back(mouse(kRunButton.down, "down", kRunButtonAt.x * kW, kH - kRunButtonAt.y * kH, 0));
    events.push_back({{"frame", kRunButton.up}, {"mouse", "up"}, {"button", 0}});
    events.push_back(mouse(kKick.down, "down", kClickX, kClickY, 0));
    events.push_back({{"frame", kKick.up}, {"mouse", "up"}, {"button", 0}});
    return {{"version", 1},
            {"comment", "walk, turn, run and kick from the keyboard and mouse"},
            {"events", events}};
}

// Lines of the text that mention a fragment (the city logs warnings of its own).
int linesWith(const std::string& text, const std::string& fragment) {
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

TEST(DesktopPlay, KeysAndMouseWalkTurnRunAndKickAsTheTouchHudDoes) {
    ScratchDir dir;
    { std::ofstream(dir.file("play.json")) << playScript().dump(1); }
    RunResult r =
        pf::gltest::runCitygame(dir, {"--headless", "--scene", "City", "--input", dir.file("play.json"),
                                      "--dump", dir.file("dump.json"), "--frames", std::to_string(kFrames)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("bindings"), std::string::npos) << r.err;
    const Json dump = Json::parse(pf::gltest::readFile(dir.file("dump.json")), nullptr, false);
    ASSERT_TRUE(dump.is_object());
    const Json* start = rootNamed(dump, "House0Spawn");
    const Json* player = rootNamed(dump, "player");
    const Json* rig = rootNamed(dump, "Camera");
    ASSERT_TRUE(start && player && rig);

    // The right-drag turned the camera a quarter turn right, 3 degrees a frame as a finger's drag does.
    EXPECT_NEAR(yawOf(*start), 90, 0.1);
    EXPECT_NEAR(yawOf(*rig), 90 + 3 * kTurnMoves, 0.5);

    // 4 m/s for as long as W, Shift+W or the run button is held: east first, then south after the turn.
    constexpr float kSpeed = 4;
    const pf::Vec3 expected =
        pf::test::eastThenSouth(*start, kSpeed, kWalkOut.seconds(), kRunOn.seconds() + kRunButton.seconds());
    const pf::Vec3 end = position(*player);
    EXPECT_LT(pf::distance(end, expected), 2.0f) << "ended at " << end.x << ", " << end.y << ", " << end.z
                                                 << "; expected " << expected.x << ", " << expected.z;
    EXPECT_NEAR(yawOf(*player), yawOf(*rig), 5) << "the body turned to the camera's heading";

    // The left click off the HUD fired: bare-handed, a kick that has played through.
    const Json* man = component(*player, "sc_man");
    ASSERT_NE(man, nullptr);
    EXPECT_EQ((*man)["fields"]["doing"], "fight");
    EXPECT_TRUE((*man)["fields"]["kick"].empty());
}

TEST(DesktopPlay, ABrokenBindingsFileGivesOneLineAndTheDefaults) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("data"));
    { std::ofstream(dir.file("data/bindings.json")) << R"({"version": 1, "actions": {"run": ["shfit"]}})"; }
    Json events = Json::array({keyEvent(10, "w", true)});
    { std::ofstream(dir.file("walk.json")) << Json{{"version", 1}, {"events", events}}.dump(); }
    RunResult r =
        pf::gltest::runCitygame(dir, {"--headless", "--scene", "City", "--input", dir.file("walk.json"),
                                      "--dump", dir.file("dump.json"), "--frames", "70"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(linesWith(r.err, "bindings"), 1) << r.err;
    EXPECT_NE(r.err.find(dir.file("data/bindings.json") +
                         ": actions.run[0]: unknown key or mouse button \"shfit\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("using the default bindings"), std::string::npos) << r.err;

    const Json dump = Json::parse(pf::gltest::readFile(dir.file("dump.json")), nullptr, false);
    ASSERT_TRUE(dump.is_object());
    const Json* start = rootNamed(dump, "House0Spawn");
    const Json* player = rootNamed(dump, "player");
    ASSERT_TRUE(start && player);
    EXPECT_GT(position(*player).x, position(*start).x + 2)
        << "W still walks ahead (east), the default binding";
}

}  // namespace
