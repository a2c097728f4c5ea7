// The game executable on the demo city driven by an input script: the player leaves his door, crosses to
// the middle of the street and walks it east past the city's edge to the harbour, up its ramp onto the
// quay, jumps off into the water, swims the basin and walks out over the far rim and down to the ground.
// Only the joystick and the jump button: pushed sideways, the joystick walks the player sideways.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "tests/platform/render/gl_process.h"
#include "tests/support/dump_json.h"
#include "tests/support/touch_script.h"

namespace {

using Json = nlohmann::json;
using pf::gltest::RunResult;
using pf::gltest::ScratchDir;
using pf::test::field;
using pf::test::position;
using pf::test::Press;
using pf::test::rootNamed;
using pf::test::touch;
using pf::test::touchScript;

constexpr float kW = pf::test::kScreenW, kH = pf::test::kScreenH;
const pf::Vec2 kStick{150 / kW, 1 - 200 / kH};  // where the finger lands in the joystick's half
constexpr float kPush = 100;                    // pixels the finger moves from there
const pf::Vec2 kJumpButton{0.93f, 0.58f};

// One hold of the joystick: pushed forward (east, the camera's heading), right (south) or left (north).
struct Leg {
    int down, up;  // frames
    float dx, dy;  // pixels of the push, y up
};
// At about 3.9 m/s: 6.5 m east along the pavement, 6.5 m south between the parked cars to the middle of
// the street, east along it past the grid's edge (about 135 m), 25 m north to the harbour's axis, then
// east up the ramp, over the quay, through the water and out until beyond the ramp down.
const Leg kLegs[] = {{30, 127, 0, kPush},
                     {140, 240, kPush, 0},
                     {250, 2330, 0, kPush},
                     {2345, 2730, -kPush, 0},
                     {2745, 3620, 0, kPush}};
constexpr int kJump = 3118;      // near the quay's front edge
constexpr int kSwimming = 3300;  // in the middle of the basin
constexpr int kFrames = 3700;

// Metres in the harbour's frame (its ramp's foot at the origin, along +x).
constexpr float kBasinStart = 21, kBasinEnd = 43, kHarbourEnd = 56, kSurface = 4;

Json script() {
    std::vector<Json> touches;
    for (const Leg& l : kLegs) {
        touches.push_back(touch(l.down, "down", "stick", kStick));
        touches.push_back(touch(l.down + 1, "move", "stick", {kStick.x + l.dx / kW, kStick.y - l.dy / kH}));
        touches.push_back(touch(l.up, "up", "stick"));
    }
    const std::vector<Press> presses = {{"jump", kJumpButton, kJump, kJump + 2}};
    return touchScript(std::move(touches), presses, "to the harbour, off the quay, swim and walk out");
}

Json runDump(ScratchDir& dir, int frames) {
    { std::ofstream(dir.file("input.json")) << script().dump(1); }
    RunResult r =
        pf::gltest::runCitygame(dir, {"--headless", "--scene", "City", "--input", dir.file("input.json"),
                                      "--dump", dir.file("dump.json"), "--frames", std::to_string(frames)});
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(pf::gltest::readFile(dir.file("dump.json")), nullptr, false);
}

TEST(HarbourSwim, ThePlayerJumpsOffTheQuaySwimsTheBasinAndWalksOutOnTheFarSide) {
    ScratchDir dir;
    const Json swimming = runDump(dir, kSwimming);
    const Json end = runDump(dir, kFrames);
    ASSERT_TRUE(swimming.is_object() && end.is_object());
    const Json* harbour = rootNamed(end, "Harbour");
    const Json* mid = rootNamed(swimming, "player");
    const Json* player = rootNamed(end, "player");
    ASSERT_TRUE(harbour && mid && player);
    const pf::Vec3 origin = position(*harbour);

    // Halfway: afloat in the basin, swimming east.
    const pf::Vec3 m = position(*mid) - origin;
    EXPECT_EQ(*field(*mid, "sc_man", "doing"), "swim");
    EXPECT_EQ(*field(*mid, "sc_man", "can_doing"), 3);
    EXPECT_GT(m.x, kBasinStart);
    EXPECT_LT(m.x, kBasinEnd);
    EXPECT_LT(std::abs(m.z), 3.f);
    EXPECT_LT(m.y, kSurface) << "feet under the surface";
    EXPECT_GT(m.y, kSurface - 2) << "head above it";

    // The end: out of the water, down the far ramp and standing on the ground beyond the harbour.
    const pf::Vec3 p = position(*player) - origin;
    EXPECT_GT(p.x, kHarbourEnd);
    EXPECT_LT(p.x, kHarbourEnd + 6);
    EXPECT_LT(std::abs(p.z), 2.f);
    EXPECT_NEAR(p.y, 0, 0.05f);
    EXPECT_EQ(*field(*player, "sc_man", "doing"), "idle");
    EXPECT_EQ(*field(*player, "sc_man", "grounded"), true);
    EXPECT_EQ(*field(*player, "sc_man", "death"), false);
    const Json* centre = field(*player, "Rigidbody", "centerOfMass");
    ASSERT_TRUE(centre);
    EXPECT_NEAR((*centre)[1].get<float>(), 1.4f, 1e-3) << "the swimmer's centre of mass stays";
}

}  // namespace
