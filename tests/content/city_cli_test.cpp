// The game executable on the generated demo city: it finds the build list of its own build tree, starts
// the city when no scene is given, and runs it headless.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dump_json.h"
#include "tests/support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using pf::test::component;
using pf::test::rootNamed;

struct GameRun {
    int status = -1;
    std::string err;
    Json dump;
};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the game with the default build list (none is given) and a data folder of its own.
GameRun runGame(const pf::test::TempDir& tmp, const std::vector<std::string>& args) {
    std::string cmd = std::string("'") + CITYGAME_EXE + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " --headless --data-dir '" + tmp.file("data") + "' --dump '" + tmp.file("dump.json") + "'";
    cmd += " >'" + tmp.file("out.txt") + "' 2>'" + tmp.file("err.txt") + "'";
    int raw = std::system(cmd.c_str());
    GameRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = readText(tmp.file("err.txt"));
    std::string text = readText(tmp.file("dump.json"));
    if (!text.empty()) r.dump = Json::parse(text, nullptr, false);
    return r;
}

TEST(CityCli, TenSecondsOfTheCityRunHeadlessAndTheDumpHoldsTheHub) {
    pf::test::TempDir tmp("city_cli");
    GameRun r = runGame(tmp, {"--scene", "City", "--seconds", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.is_object());
    EXPECT_EQ(r.dump["name"], "City");
    EXPECT_EQ(r.dump["frame"], 600);
    ASSERT_FALSE(r.dump["objects"].empty());
    const Json& first = r.dump["objects"][0];
    EXPECT_EQ(first["name"], "Game");
    EXPECT_NE(component(first, "sc_game"), nullptr);
    // The player stands where he was put: on the ground, not fallen through it or thrown off.
    const Json* player = rootNamed(r.dump, "player");
    ASSERT_NE(player, nullptr);
    EXPECT_NEAR((*player)["position"][1].get<double>(), 0, 0.05);
}

TEST(CityCli, WithoutASceneTheDemoCityStarts) {
    pf::test::TempDir tmp("city_cli");
    GameRun r = runGame(tmp, {"--frames", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.dump["name"], "City");
    EXPECT_NE(rootNamed(r.dump, "Game"), nullptr);
}

// The hub's registry of people fills as the characters register themselves at start.
TEST(CityCli, ThePeopleOfTheCityAreInTheHubsRegistry) {
    pf::test::TempDir tmp("city_cli");
    GameRun r = runGame(tmp, {"--scene", "City", "--seconds", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json* game = rootNamed(r.dump, "Game");
    ASSERT_NE(game, nullptr);
    const Json* hub = component(*game, "sc_game");
    ASSERT_NE(hub, nullptr);
    size_t people = 0;
    for (const Json& o : r.dump["objects"])
        if (!o.contains("parent") && component(o, "sc_man")) ++people;
    ASSERT_GE(people, 7u);
    EXPECT_EQ((*hub)["fields"]["man"].size(), people);
}

}  // namespace
