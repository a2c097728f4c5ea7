// The game executable on the demo city in two gunfights played from the keyboard and mouse by input
// scripts. The player walks east along the shop counter, turns the camera to it, buys a weapon with the
// BUY button and turns back east along his pavement. With a pistol he shoots the cop standing 20 m ahead
// until he falls and walks over what the cop dropped; with the grenade launcher he fires at the parked car
// across the street until it is a wreck. A screenshot of the second fight shows the blast and the HUD.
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

namespace {

using Json = nlohmann::json;
using pf::gltest::RunResult;
using pf::gltest::ScratchDir;
using pf::test::field;
using pf::test::position;
using pf::test::rootNamed;

constexpr float kW = 1280, kH = 720;  // the game's default screen, pixels
constexpr int kCash = 5000;
constexpr int kDeagle = 2, kLauncher = 30;  // weapon-table indices

Json keyEvent(int frame, const char* key, bool down) {
    return {{"frame", frame}, {"key", key}, {"down", down}};
}
Json mouse(int frame, const char* action, float x, float y, int button = -1) {
    Json e{{"frame", frame}, {"mouse", action}, {"x", x}, {"y", y}};
    if (button >= 0) e["button"] = button;
    return e;
}

// A drag with the right button held: `frames` moves of (dx, dy) pixels (y up). Each move beyond the
// hub's cap turns the camera 3 degrees.
void look(Json& events, int start, int frames, float dx, float dy) {
    constexpr float kX = 700, kY = 432;
    events.push_back(mouse(start - 1, "move", kX, kY));
    events.push_back(mouse(start, "down", kX, kY, 1));
    for (int i = 1; i <= frames; ++i)
        events.push_back(
            mouse(start + i, "move", kX + dx * static_cast<float>(i), kY + dy * static_cast<float>(i)));
    events.push_back({{"frame", start + frames + 1}, {"mouse", "up"}, {"button", 1}});
}

void hold(Json& events, const char* key, int down, int up) {
    events.push_back(keyEvent(down, key, true));
    events.push_back(keyEvent(up, key, false));
}

struct Fight {
    int walkFrames;  // east along the counter at 4 m/s, to stand before the item
    int turnBack;    // extra 3-degree steps right of east when turning back
    int fireFrom, fireTo;
    int walkAfter = 0, walkFrom = 0;  // east again after the fight
    const char* seed = "1";           // the world's random
};

// From the door: east to the item, a quarter turn left to face the counter, a step to it, BUY, a quarter
// turn right (and `turnBack` more), the camera raised by 9 degrees, the trigger held.
Json fightScript(const Fight& f, const char* comment) {
    Json events = Json::array();
    events.push_back({{"frame", 0}, {"mouseAsFinger", true}});
    hold(events, "w", 30, 30 + f.walkFrames);
    look(events, 160, 30, -12, 0);
    hold(events, "w", 230, 240);
    const float buyX = 0.5f * kW, buyY = kH - 0.8f * kH;  // the BUY button
    events.push_back(mouse(270, "down", buyX, buyY, 0));
    events.push_back({{"frame", 273}, {"mouse", "up"}, {"button", 0}});
    look(events, 290, 30 + f.turnBack, 12, 0);
    look(events, 340, 3, 0, 12);
    hold(events, "left ctrl", f.fireFrom, f.fireTo);
    if (f.walkAfter > 0) hold(events, "w", f.walkFrom, f.walkFrom + f.walkAfter);
    std::stable_sort(events.begin(), events.end(), [](const Json& a, const Json& b) {
        return a["frame"].get<int>() < b["frame"].get<int>();
    });
    return {{"version", 1}, {"comment", comment}, {"events", events}};
}

// With the default seed the cop drops his money, thrown a couple of metres ahead of him.
const Fight kPistolFight{
    .walkFrames = 72, .turnBack = 0, .fireFrom = 360, .fireTo = 430, .walkAfter = 250, .walkFrom = 700};
const Fight kLauncherFight{.walkFrames = 96, .turnBack = 5, .fireFrom = 360, .fireTo = 500};

// A first short run writes the settings of a new game; the player then gets his cash.
void newGameWithCash(ScratchDir& dir) {
    { std::ofstream(dir.file("none.json")) << R"({"version": 1, "events": []})"; }
    RunResult first = pf::gltest::runCitygame(
        dir, {"--headless", "--scene", "City", "--input", dir.file("none.json"), "--frames", "2"});
    ASSERT_EQ(first.status, 0) << first.err;
    auto prefs = pf::Prefs::openInDir(dir.file("data"));
    ASSERT_TRUE(prefs);
    prefs->setInt("money2", kCash);
    ASSERT_TRUE(prefs->flush());
}

Json runFight(ScratchDir& dir, const Fight& f, int frames, const char* comment,
              std::vector<std::string> extra = {"--headless"}) {
    { std::ofstream(dir.file("fight.json")) << fightScript(f, comment).dump(1); }
    std::vector<std::string> args = {"--scene",  "City",
                                     "--seed",   f.seed,
                                     "--input",  dir.file("fight.json"),
                                     "--dump",   dir.file("dump.json"),
                                     "--frames", std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = pf::gltest::runCitygame(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(pf::gltest::readFile(dir.file("dump.json")), nullptr, false);
}

int money(const Json& dump) {
    const Json* game = rootNamed(dump, "Game");
    return game ? field(*game, "sc_player", "money")->get<int>() : -1;
}

std::vector<int> weaponIndices(const Json& player) {
    std::vector<int> out;
    for (const Json& slot : *field(player, "sc_weapon", "weapon")) out.push_back(slot["index"].get<int>());
    return out;
}

// The first root of that name standing within `radius` metres of a point (across the ground).
const Json* rootNear(const Json& dump, const std::string& name, pf::Vec3 at, float radius) {
    for (const Json& o : dump["objects"])
        if (o["name"] == name && (!o.contains("parent") || o["parent"].is_null()) &&
            pf::test::flatDistance(position(o), at) < radius)
            return &o;
    return nullptr;
}

TEST(Firefight, ThePlayerBuysAPistolShootsTheCopDownAndTakesHisMoney) {
    ScratchDir dir;
    newGameWithCash(dir);
    const pf::Vec3 copAt{12, 0, -18.5};

    // Just after the last shot: the cop is down and his drop lies where he stood.
    const Json shot = runFight(dir, kPistolFight, 460, "buy a pistol and shoot the cop");
    ASSERT_TRUE(shot.is_object());
    const Json* player = rootNamed(shot, "player");
    const Json* cop = rootNear(shot, "man_cop", copAt, 1);
    ASSERT_TRUE(player && cop);
    EXPECT_EQ(money(shot), kCash - 400) << "the Deagle's price";
    EXPECT_EQ(weaponIndices(*player), (std::vector<int>{0, kDeagle}));
    EXPECT_EQ(*field(*player, "sc_weapon", "weapon_index"), 1) << "the bought weapon in hand";
    const int left = (*field(*player, "sc_weapon", "weapon"))[1]["bullets"].get<int>();
    EXPECT_LT(left, 12) << "it fired";
    EXPECT_GT(left, 0) << "no reload needed";
    EXPECT_EQ(*field(*cop, "sc_man", "death"), true);
    EXPECT_LE(field(*cop, "sc_man", "health")->get<int>(), 0);
    EXPECT_TRUE(rootNear(shot, "pickup_money", copAt, 3)) << "the drop of this seed";

    // Then a walk east over the spot: the money is gone into the player's cash. The second run starts
    // from the cash the first one stored and buys the pistol again; the cop carried 100, the pickup adds
    // up to a third more.
    const Json after = runFight(dir, kPistolFight, 1000, "shoot the cop and take his money");
    ASSERT_TRUE(after.is_object());
    player = rootNamed(after, "player");
    ASSERT_TRUE(player);
    EXPECT_FALSE(rootNear(after, "pickup_money", copAt, 5));
    const int paid = money(after) - (money(shot) - 400);
    EXPECT_GE(paid, 100);
    EXPECT_LT(paid, 133);
    EXPECT_EQ(weaponIndices(*player), (std::vector<int>{0, kDeagle}));
    EXPECT_EQ(*field(*player, "sc_man", "death"), false);
    EXPECT_LT(pf::test::flatDistance(position(*player), copAt), 2);
}

TEST(Firefight, ThePlayerBuysTheGrenadeLauncherAndWrecksAParkedCar) {
    ScratchDir dir;
    newGameWithCash(dir);
    const Json dump = runFight(dir, kLauncherFight, 700, "buy the launcher and fire at the car");
    ASSERT_TRUE(dump.is_object());
    const Json* player = rootNamed(dump, "player");
    const Json* car = rootNamed(dump, "car2_blue_1");
    ASSERT_TRUE(player && car);
    EXPECT_EQ(money(dump), kCash - 1500);
    EXPECT_EQ(weaponIndices(*player), (std::vector<int>{0, kLauncher}));
    const Json& slot = (*field(*player, "sc_weapon", "weapon"))[1];
    EXPECT_EQ(slot["bullets"], 1) << "one grenade fired and the launcher reloaded";
    EXPECT_EQ(slot["clips"], 5);
    EXPECT_EQ(*field(*car, "sc_vehicle", "death"), true);
    EXPECT_LE(field(*car, "sc_vehicle", "health")->get<float>(), 0);
    EXPECT_EQ(*field(*player, "sc_man", "death"), false) << "far enough from the blast";
}

// The launcher fight rendered offscreen a moment after the grenade strikes: the blast and its debris in
// the street, the HUD with the weapon's clips.
TEST(Firefight, AScreenshotOfTheLauncherFightShowsTheBlastAndTheHud) {
    std::string error;
    if (!pf::GLRenderBackend::createOffscreen(4, 4, error))
        GTEST_SKIP() << "no offscreen OpenGL 3.3 core context from EGL: " << error;
    ScratchDir dir;
    newGameWithCash(dir);
    // Kept under the build folder for a look.
    const std::filesystem::path folder =
        std::filesystem::path(CITY_CONTENT_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    const std::string shot = (folder / "firefight.png").string();
    const Json dump = runFight(dir, kLauncherFight, 396, "the blast", {"--screenshot", shot});
    ASSERT_TRUE(dump.is_object());
    pf::Image img;
    ASSERT_TRUE(pf::readImageFile(shot, img, error)) << error;
    ASSERT_EQ(img.width, static_cast<int>(kW));
    ASSERT_EQ(img.height, static_cast<int>(kH));
    // What the picture holds: the blast and its debris in the air, the launcher in hand and empty.
    EXPECT_TRUE(rootNamed(dump, "explosion_flash"));
    EXPECT_TRUE(rootNamed(dump, "debris_metal"));
    const Json* player = rootNamed(dump, "player");
    ASSERT_TRUE(player);
    EXPECT_EQ(*field(*player, "sc_weapon", "weapon_index"), 1);
    EXPECT_EQ((*field(*player, "sc_weapon", "weapon"))[1]["bullets"], 0);
}

}  // namespace
