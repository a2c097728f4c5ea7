// The game executable on the demo city driven by input scripts at the touch HUD: the player walks to the
// nearest parked car, presses CAR, sits, drives with GO and the steering buttons, brakes with BACK and
// gets out; a second player jacks a car that has someone at the wheel; a screenshot of a drive shows the
// car buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "platform/render/gl_backend.h"
#include "platform/render/image_io.h"
#include "tests/platform/render/gl_process.h"
#include "tests/support/dump_json.h"
#include "tests/support/touch_script.h"

namespace {

using Json = nlohmann::json;
using pf::gltest::RunResult;
using pf::gltest::ScratchDir;
using pf::test::component;
using pf::test::field;
using pf::test::flatDistance;
using pf::test::position;
using pf::test::Press;
using pf::test::rootNamed;
using pf::test::touch;
using pf::test::touchScript;
using pf::test::yawOf;

constexpr float kW = pf::test::kScreenW, kH = pf::test::kScreenH;

// HUD places (screen fractions, y from the top) of the buttons the scripts press.
const pf::Vec2 kCarButton{0.93f, 0.3f}, kGas{0.91f, 0.62f}, kBrake{0.91f, 0.84f}, kLeft{0.08f, 0.8f},
    kRight{0.22f, 0.8f};

Json script(const std::vector<Press>& presses, const char* comment) {
    return touchScript({}, presses, comment);
}

// The drive: CAR at once (the player's own car is 4 m away); seated well before the gas goes down; GO
// for 5 s, pulling out round the car parked ahead (right, then left to straighten); BACK as the brake;
// CAR again to get out.
constexpr int kGasDown = 420, kGasUp = 720;
const std::vector<Press> kDrive = {
    {"car", kCarButton, 30, 32}, {"gas", kGas, kGasDown, kGasUp}, {"steer", kRight, 425, 520},
    {"steer", kLeft, 525, 565},  {"brake", kBrake, 720, 800},     {"car", kCarButton, 900, 902},
};
constexpr int kDriveFrames = 1100;

Json runDump(ScratchDir& dir, const Json& input, int frames) {
    { std::ofstream(dir.file("input.json")) << input.dump(1); }
    RunResult r =
        pf::gltest::runCitygame(dir, {"--headless", "--scene", "City", "--input", dir.file("input.json"),
                                      "--dump", dir.file("dump.json"), "--frames", std::to_string(frames)});
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(pf::gltest::readFile(dir.file("dump.json")), nullptr, false);
}

TEST(CarDrive, ThePlayerGetsIntoTheNearestCarDrivesItAndGetsOutBesideIt) {
    ScratchDir dir;
    const Json before = runDump(dir, script({}, "nothing"), 1);
    const Json dump = runDump(dir, script(kDrive, "enter, drive, steer, brake, get out"), kDriveFrames);
    ASSERT_TRUE(before.is_object() && dump.is_object());
    const Json* carBefore = rootNamed(before, "car2_player");
    const Json* car = rootNamed(dump, "car2_player");
    const Json* ahead = rootNamed(dump, "car2_red_1");
    const Json* aheadBefore = rootNamed(before, "car2_red_1");
    const Json* player = rootNamed(dump, "player");
    ASSERT_TRUE(carBefore && car && ahead && aheadBefore && player);

    // On foot beside the car.
    EXPECT_EQ(*field(*player, "sc_man", "doing"), "idle");
    EXPECT_TRUE(field(*player, "sc_man", "vehicle")->is_null());
    EXPECT_EQ(*field(*player, "sc_man", "my_vehicle"), Json({{"ref", (*car)["id"]}}));
    const float gap = flatDistance(position(*player), position(*car));
    EXPECT_GT(gap, 0.8f) << "not inside the car";
    EXPECT_LT(gap, 3.0f) << "beside it";
    EXPECT_NEAR(position(*player).y, 0, 0.1);

    // The seat is free and the car is nobody's.
    const Json& seats = *field(*car, "sc_vehicle", "place");
    ASSERT_FALSE(seats.empty());
    EXPECT_TRUE(seats[0]["man"].is_null());
    EXPECT_EQ(seats[0]["use"], false);
    EXPECT_TRUE(field(*car, "sc_vehicle", "driver")->is_null());

    // The car went east along the street, round the parked car without touching it, and stopped: at
    // most its top speed for the 5 s of gas and the coasting after (the geared car's gearbox takes several
    // seconds to reach it), and at least a third of that.
    const float maxSpeed = field(*car, "sc_vehicle", "max_speed")->get<float>() / 3.6f;  // m/s
    const pf::Vec3 moved = position(*car) - position(*carBefore);
    EXPECT_GT(moved.x, 20.f);
    EXPECT_LT(moved.length(), maxSpeed * 8.f);
    EXPECT_NEAR(moved.z, -3, 1.5) << "pulled out into the middle of the street";
    EXPECT_NEAR(yawOf(*car), yawOf(*carBefore), 15) << "straightened";
    EXPECT_LT(flatDistance(position(*ahead), position(*aheadBefore)), 0.05f);
}

TEST(CarDrive, ThePlayerJacksAParkedCarWithSomeoneAtTheWheel) {
    // Walk east along the pavement on the joystick to beside the red car, then CAR.
    Json input = script({{"car", kCarButton, 230, 232}}, "walk to the red car and jack it");
    Json& events = input["events"];
    events.insert(events.begin(), touch(30, "down", "stick", {150 / kW, 1 - 200 / kH}));
    Json move = touch(31, "move", "stick");
    move["x"] = 150;
    move["y"] = 300;
    events.insert(events.begin() + 1, move);
    events.insert(events.begin() + 2, touch(210, "up", "stick"));
    ScratchDir dir;
    // Read while the player sits: the driver, once up again, walks back to take his car back.
    const Json dump = runDump(dir, input, 620);
    ASSERT_TRUE(dump.is_object());
    const Json* car = rootNamed(dump, "car2_red_1");
    const Json* player = rootNamed(dump, "player");
    const Json* driver = rootNamed(dump, "driver_car2_red_1");
    ASSERT_TRUE(car && player && driver);

    EXPECT_EQ(*field(*player, "sc_man", "doing"), "sit_vehicle");
    EXPECT_EQ(*field(*player, "sc_man", "vehicle"), Json({{"ref", (*car)["id"]}}));
    const Json& seats = *field(*car, "sc_vehicle", "place");
    EXPECT_EQ(seats[0]["man"], Json({{"ref", (*player)["id"]}}));
    EXPECT_EQ(*field(*car, "sc_vehicle", "driver"), Json({{"ref", (*player)["id"]}}));

    // The driver was thrown out: out of the seat, on the ground beside the car, and no longer seated.
    EXPECT_NE(*field(*driver, "sc_man", "doing"), "sit_vehicle");
    EXPECT_TRUE(field(*driver, "sc_man", "vehicle")->is_null());
    EXPECT_EQ(*field(*driver, "sc_man", "my_vehicle"), Json({{"ref", (*car)["id"]}}));
    EXPECT_GT(flatDistance(position(*driver), position(*car)), 1.f);
}

// A scripted drive rendered offscreen: the player in the car, the car buttons on screen.
TEST(CarDrive, AScreenshotOfADriveShowsTheCarButtons) {
    std::string error;
    if (!pf::GLRenderBackend::createOffscreen(4, 4, error))
        GTEST_SKIP() << "no offscreen OpenGL 3.3 core context from EGL: " << error;
    ScratchDir dir;
    { std::ofstream(dir.file("input.json")) << script(kDrive, "drive").dump(1); }
    RunResult r = pf::gltest::runCitygame(
        dir, {"--scene", "City", "--input", dir.file("input.json"), "--frames", "600", "--screenshot",
              dir.file("drive.png"), "--dump", dir.file("dump.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    pf::Image img;
    ASSERT_TRUE(pf::readImageFile(dir.file("drive.png"), img, error)) << error;
    ASSERT_EQ(img.width, static_cast<int>(kW));
    const Json dump = Json::parse(pf::gltest::readFile(dir.file("dump.json")), nullptr, false);
    const Json* player = rootNamed(dump, "player");
    const Json* panel = nullptr;
    for (const Json& o : dump["objects"])
        if (o["name"] == "car_control") panel = &o;
    ASSERT_TRUE(player && panel);
    EXPECT_EQ(*field(*player, "sc_man", "doing"), "sit_vehicle");
    EXPECT_EQ((*panel)["active"], true);
}

}  // namespace
