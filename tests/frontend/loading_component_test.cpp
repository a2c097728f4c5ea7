// The loading scene's driver: the line fills for 2 s, then the scene whose build index "missionZero" names
// (3 when absent, and stored so) loads; the loader rides along into it and is removed 1 s later.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "frontend/LoadingComponent.h"
#include "tests/support/game_world.h"
#include "tests/support/temp_dir.h"

namespace city {
namespace {

// Writes a small game to a temporary folder: five scene files and the build list that orders them.
// Each scene has a root object named after it, and just the Loading scene also carries the
// component under test.
struct LoadingWorld : test::GameWorld {
    pf::test::TempDir dir{"citygame_loading"};

    LoadingWorld() {
        // The order here gives the build indices: One is 1, Two is 2, Three is 3 and Loading is 4,
        // so a stored number and the scene it loads can be compared directly.
        const char* names[] = {"Splash", "One", "Two", "Three", "Loading"};
        std::string scenes;
        for (int i = 0; i < 5; ++i) {
            const std::string name = names[i];
            std::string objects = R"({"id": 1, "name": "root_)" + name + R"("})";
            if (name == "Loading")
                objects += R"(, {"id": 2, "name": "Loading", "components": [{"type": "LoadingComponent"}]})";
            std::ofstream(dir.file(name + ".scene.json"))
                << R"({"format": "citygame-scene", "version": 1, "name": ")" << name << R"(", "objects": [)"
                << objects << "]}";
            // The separator goes before each entry but the first, since JSON allows no trailing
            // comma.
            scenes += std::string(i ? ", " : "") + R"({"name": ")" + name + R"(", "file": ")" + name +
                      R"(.scene.json"})";
        }
        std::ofstream(dir.file("buildlist.json"))
            << R"({"format": "citygame-build", "version": 1, "scenes": [)" << scenes << "]}";
    }
};

TEST(LoadingScene, LoadsTheSceneMissionZeroNamesAfterTwoSecondsAndThreeWhenTheKeyIsAbsent) {
    struct Case {
        int stored;  // -1: absent
        int loaded;
    };
    // Each case gets a new world, so a value stored by one cannot leak into the next, which
    // matters for the absent key.
    for (const Case c : {Case{-1, 3}, Case{2, 2}, Case{1, 1}}) {
        LoadingWorld w;
        // An empty optional means success; otherwise it holds the error.
        ASSERT_EQ(w.scenes->loadBuildList(w.dir.file("buildlist.json")), std::nullopt);
        if (c.stored >= 0) w.prefs->setInt("missionZero", c.stored);
        ASSERT_EQ(w.scenes->loadNow("Loading"), std::nullopt);
        pf::Object* loader = w.world.find("Loading");
        ASSERT_NE(loader, nullptr);
        auto* load = loader->getComponent<LoadingComponent>();
        ASSERT_NE(load, nullptr);

        w.frames(110);
        EXPECT_EQ(w.scenes->activeSceneName(), "Loading") << "the line fills first";
        // 110 frames at 60 a second are 1.83 s, and 1.83 / 2 is about 0.92.
        EXPECT_NEAR(load->fantomProgress, 0.92f, 0.02f);
        // 130 frames in total are 2.17 s, just past the switch at 2 s and well before the loader's
        // removal at about 3 s.
        w.frames(20);
        EXPECT_EQ(w.scenes->activeSceneIndex(), c.loaded) << c.stored;
        // For the absent key this proves that the default 3 was written back and not merely used.
        EXPECT_EQ(w.prefs->getInt("missionZero"), c.loaded);
        EXPECT_NE(w.world.find("Loading"), nullptr) << "the loader rides into the new scene";
        // 200 frames in total are 3.33 s, beyond the 2 s of filling plus the 1 s of riding along.
        w.frames(70);
        EXPECT_EQ(w.world.find("Loading"), nullptr) << "and is removed a second later";
    }
}

}  // namespace
}  // namespace city
