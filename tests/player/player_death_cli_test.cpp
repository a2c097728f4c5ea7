// The player's death in the game executable: an input script damages him twice with the developer key
// (50 each, no attacker). Time slows to 0.3 and the touch HUD hides while the death tint fades in; 2 s of
// game time later the scene "Loading" runs, and 2 s after that the city is back with the player on his
// feet at the home house's spawn point (no attacker: the police-station key stays 0).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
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

constexpr int kFirstHit = 100, kSecondHit = 110;  // frames; the second hit kills
constexpr double kFrame = 1.0 / 60;

Json dieScript() {
    Json events = Json::array();
    for (int f : {kFirstHit, kSecondHit}) {
        events.push_back({{"frame", f}, {"key", "q"}, {"down", true}});
        events.push_back({{"frame", f + 1}, {"key", "q"}, {"down", false}});
    }
    return {{"version", 1}, {"comment", "the developer key hurts the player twice"}, {"events", events}};
}

Json runFor(ScratchDir& dir, int frames) {
    { std::ofstream(dir.file("die.json")) << dieScript().dump(1); }
    const std::string dump = dir.file("dump" + std::to_string(frames) + ".json");
    RunResult r = pf::gltest::runCitygame(
        dir, {"--headless", "--dev", "--scene", "City", "--input", dir.file("die.json"), "--dump", dump,
              "--frames", std::to_string(frames)});
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(pf::gltest::readFile(dump), nullptr, false);
}

const Json* objectNamed(const Json& dump, const std::string& name) {
    for (const Json& o : dump["objects"])
        if (o["name"] == name) return &o;
    return nullptr;
}

TEST(PlayerDeathRun, TimeSlowsLoadingRunsAndTheCityComesBackWithThePlayerAtHisSpawnPoint) {
    ScratchDir dir;

    // Dying: 190 frames after the fatal hit at a time scale of 0.3.
    const Json dying = runFor(dir, 300);
    ASSERT_TRUE(dying.is_object());
    const Json* player = rootNamed(dying, "player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ((*component(*player, "sc_man"))["fields"]["death"], true);
    const double expected = (kSecondHit + 1) * kFrame + (300 - kSecondHit - 1) * kFrame * 0.3;
    EXPECT_NEAR(dying["time"].get<double>(), expected, 0.05) << "game time runs at 0.3 after the death";
    const Json* hud = rootNamed(dying, "MobileInput");
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ((*hud)["active"], false) << "the touch HUD is hidden";
    const Json* tint = objectNamed(dying, "label_death");
    ASSERT_NE(tint, nullptr);
    EXPECT_GT((*component(*tint, "gui_label"))["fields"]["alpha"].get<float>(), 0.9f);

    // 2 s of game time after the death (about 6.7 s of frames) the loading scene has replaced the city.
    const Json loading = runFor(dir, 600);
    ASSERT_TRUE(loading.is_object());
    const Json* loader = rootNamed(loading, "Loading");
    ASSERT_NE(loader, nullptr);
    EXPECT_NE(component(*loader, "LoadingComponent"), nullptr);
    EXPECT_EQ(rootNamed(loading, "Game"), nullptr);

    // 2 s later the loader has loaded the city, the scene "missionZero" names by default.
    const Json back = runFor(dir, 800);
    ASSERT_TRUE(back.is_object());
    EXPECT_EQ(rootNamed(back, "Loading"), nullptr) << "the loader removed itself";
    const Json* spawn = rootNamed(back, "House0Spawn");
    const Json* again = rootNamed(back, "player");
    ASSERT_TRUE(spawn && again);
    const Json& man = (*component(*again, "sc_man"))["fields"];
    EXPECT_EQ(man["death"], false);
    EXPECT_EQ(man["health"], 100);
    EXPECT_LT(pf::distance(position(*again), position(*spawn)), 0.5f);
    EXPECT_NEAR(back["time"].get<double>() - loading["time"].get<double>(), 200 * kFrame, 0.01)
        << "time runs at 1 again";
}

}  // namespace
