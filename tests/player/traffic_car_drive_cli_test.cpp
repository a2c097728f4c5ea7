// The game executable on the demo city driven by an input script: the player walks east along his
// pavement to the parked car-controller car that has someone at the wheel, jacks it, drives it for 10 s
// along the street with the on-screen gas pedal and arrows, pulls the handbrake and gets out; a screenshot
// of the drive shows the pedals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "platform/prefs/prefs.h"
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

// HUD places (screen fractions, y from the top): the enter button, and the car-controller pedals.
const pf::Vec2 kCarButton{0.93f, 0.3f}, kGas{0.78f, 0.84f}, kHandbrake{0.42f, 0.88f}, kLeft{0.08f, 0.56f},
    kRight{0.22f, 0.56f};

// The walk: the joystick pushed forward from frame 30 to kWalkEnd takes the player east along his
// pavement (about 3.8 m/s) to beside the car-controller car 54 m away; CAR then jacks it.
constexpr int kWalkEnd = 850, kJack = 870;
// Seated (about frame 1180) before the gas goes down. The drive lasts 10 s: gas for the first 5 s, with
// a tap on the left arrow and one on the right once past the cars parked on the far lane, then coasting;
// the handbrake after it, held through getting out.
constexpr int kDriveStart = 1200, kGasUp = kDriveStart + 300, kDriveEnd = kDriveStart + 600;
constexpr int kHandbrakeUp = kDriveStart + 800, kOut = kDriveStart + 780, kFrames = kDriveStart + 1000;

Json script(bool drive, const char* comment) {
    std::vector<Json> touches;
    touches.push_back(touch(30, "down", "stick", {150 / kW, 1 - 200 / kH}));
    touches.push_back(touch(31, "move", "stick", {150 / kW, 1 - 300 / kH}));
    touches.push_back(touch(kWalkEnd, "up", "stick"));
    std::vector<Press> presses = {{"car", kCarButton, kJack, kJack + 2}};
    if (drive) {
        presses.push_back({"gas", kGas, kDriveStart, kGasUp});
        presses.push_back({"steer", kLeft, kDriveStart + 100, kDriveStart + 112});
        presses.push_back({"steer", kRight, kDriveStart + 122, kDriveStart + 134});
        presses.push_back({"handbrake", kHandbrake, kDriveEnd, kHandbrakeUp});
        presses.push_back({"car", kCarButton, kOut, kOut + 2});
    }
    return touchScript(std::move(touches), presses, comment);
}

const Json* objectNamed(const Json& dump, const std::string& name) {
    for (const Json& o : dump["objects"])
        if (o["name"] == name) return &o;
    return nullptr;
}

Json runDump(ScratchDir& dir, const Json& input, int frames) {
    { std::ofstream(dir.file("input.json")) << input.dump(1); }
    RunResult r =
        pf::gltest::runCitygame(dir, {"--headless", "--scene", "City", "--input", dir.file("input.json"),
                                      "--dump", dir.file("dump.json"), "--frames", std::to_string(frames)});
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(pf::gltest::readFile(dir.file("dump.json")), nullptr, false);
}

TEST(TrafficCarDrive, ThePlayerJacksTheCarDrivesItOnThePedalsAndLeavesItStanding) {
    ScratchDir dir;
    const Json before = runDump(dir, script(false, "nothing pressed"), 1);
    const Json dump =
        runDump(dir, script(true, "walk, jack, drive on the pedals, handbrake, get out"), kFrames);
    ASSERT_TRUE(before.is_object() && dump.is_object());
    const Json* carBefore = rootNamed(before, "traffic_car_red_1");
    const Json* car = rootNamed(dump, "traffic_car_red_1");
    const Json* player = rootNamed(dump, "player");
    const Json* driver = rootNamed(dump, "driver_traffic_car_red_1");
    ASSERT_TRUE(carBefore && car && player && driver);

    // The driver was thrown out and is no longer seated.
    EXPECT_NE(*field(*driver, "sc_man", "doing"), "sit_vehicle");
    EXPECT_TRUE(field(*driver, "sc_man", "vehicle")->is_null());

    // The player is on foot beside the car, which nobody controls now.
    EXPECT_NE(*field(*player, "sc_man", "doing"), "sit_vehicle");
    EXPECT_TRUE(field(*player, "sc_man", "vehicle")->is_null());
    const float gap = flatDistance(position(*player), position(*car));
    EXPECT_GT(gap, 1.2f) << "not inside the car, nor pushed against it by the closing door";
    EXPECT_LT(gap, 4.f) << "beside it";
    EXPECT_EQ(*field(*car, "KelvoCarControllerV2", "canControl"), false);
    EXPECT_EQ(*field(*car, "KelvoCarControllerV2", "AIController"), false);
    const Json& seats = *field(*car, "sc_vehicle", "place");
    ASSERT_FALSE(seats.empty());
    EXPECT_TRUE(seats[0]["man"].is_null());

    // It went east along the street and came to a stop on the handbrake. Five seconds of gas from a
    // standstill in the first gears, then coasting for five: about 85 m. The window allows a third
    // either way; a car that never answered its pedals, or one that ran away, falls outside it.
    const pf::Vec3 moved = position(*car) - position(*carBefore);
    EXPECT_GT(moved.x, 58.f);
    EXPECT_LT(moved.x, 116.f);
    EXPECT_LT(std::abs(moved.z), 3.5f) << "stayed in the street";
    EXPECT_NEAR(yawOf(*car), yawOf(*carBefore), 25) << "still heading along it";
    EXPECT_LT(field(*car, "KelvoCarControllerV2", "speed")->get<float>(), 3.f) << "standing";
}

// A scripted drive rendered offscreen as the handbrake bites, at the graphics quality that lays skid
// marks: the player at the wheel, the pedals on screen, marks behind the sliding wheels.
TEST(TrafficCarDrive, AScreenshotOfTheDriveShowsThePedalsAndSkidMarks) {
    std::string error;
    if (!pf::GLRenderBackend::createOffscreen(4, 4, error))
        GTEST_SKIP() << "no offscreen OpenGL 3.3 core context from EGL: " << error;
    ScratchDir dir;
    { std::ofstream(dir.file("input.json")) << script(true, "drive").dump(1); }
    {
        // The highest graphics quality, at which the wheels lay skid marks.
        std::filesystem::create_directories(dir.file("data"));
        auto prefs = pf::Prefs::openInDir(dir.file("data"));
        ASSERT_TRUE(prefs);
        prefs->setInt("quality2", 3);
        ASSERT_TRUE(prefs->flush());
    }
    RunResult r = pf::gltest::runCitygame(dir, {"--scene", "City", "--input", dir.file("input.json"),
                                                "--frames", std::to_string(kDriveEnd + 30), "--screenshot",
                                                dir.file("drive.png"), "--dump", dir.file("dump.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    pf::Image img;
    ASSERT_TRUE(pf::readImageFile(dir.file("drive.png"), img, error)) << error;
    ASSERT_EQ(img.width, static_cast<int>(kW));
    const Json dump = Json::parse(pf::gltest::readFile(dir.file("dump.json")), nullptr, false);
    const Json* player = rootNamed(dump, "player");
    const Json* pedals = objectNamed(dump, "CarPedals");
    ASSERT_TRUE(player && pedals);
    EXPECT_EQ(*field(*player, "sc_man", "doing"), "sit_vehicle");
    EXPECT_EQ((*pedals)["active"], true);
    const Json* marks = rootNamed(dump, "Skidmarks");
    ASSERT_TRUE(marks);
    EXPECT_GT(field(*marks, "KelvoSkidmarks", "numMarks")->get<int>(), 0) << "the handbrake laid marks";
}

}  // namespace
