// The geared cars of the generated cities as the game loads them: seven parked on the street by the
// player's door in three paints, two of them with a driver, each built with everything its drive and vehicle
// component need, the player's own car beside his start, and the hub's explosion and burnt paint.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/sc_game.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "tests/support/game_world.h"
#include "vehicles/CarColorChager.h"
#include "vehicles/CarDoor.h"
#include "vehicles/sc_car2.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

// Loads each of the three city scenes into a new world and checks the cars that carry an sc_car2.
// One test walks over every car's components, seats, doors and wheels, gathering names and paints
// into sets that are compared once the loop is done. The other looks at the player's car and the
// hub's wreck assets, then runs the world and compares positions before and after. Both get the
// cars from cars(), and the position check relies on that list keeping its order between two
// calls.
const std::string kBuildList = std::string(CITY_CONTENT_DIR) + "/buildlist.json";

class CityCars : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_EQ(g.scenes->loadBuildList(kBuildList), std::nullopt);
        ASSERT_EQ(g.scenes->loadNow(GetParam()), std::nullopt);
    }
    std::vector<sc_car2*> cars() { return g.world.findObjectsOfType<sc_car2>(true); }
    test::GameWorld g;
};

TEST_P(CityCars, SevenParkedGearedCarsInThreePaints) {
    const std::vector<sc_car2*> all = cars();
    ASSERT_EQ(all.size(), 7u);
    std::set<std::string> names, paints;
    int occupied = 0;
    for (sc_car2* car : all) {
        pf::Object& o = car->object();
        names.insert(o.name());
        const std::string what = o.name();
        EXPECT_TRUE(o.compareTag("vehicle")) << what;
        EXPECT_EQ(o.transform().parent(), nullptr) << what << ": a root";
        // The checks that end the test guard pointers used further down. The plain expectations
        // let the remaining cars be examined too.
        ASSERT_NE(o.getComponent<pf::Rigidbody>(), nullptr) << what;
        auto* v = o.getComponent<sc_vehicle>();
        ASSERT_NE(v, nullptr) << what;
        EXPECT_NE(v->game_sc.get(), nullptr) << what;
        EXPECT_FLOAT_EQ(v->max_speed, 120) << what;
        EXPECT_EQ(v->place_drive, 0) << what;
        EXPECT_FALSE(v->camera_type.empty()) << what;
        EXPECT_TRUE(v->fire_ob && v->fire_point) << what;
        EXPECT_TRUE(v->lights && v->lightsBack) << what;
        EXPECT_FALSE(v->Renderer.empty()) << what;
        ASSERT_EQ(v->place.size(), 4u) << what;
        for (size_t s = 0; s < v->place.size(); ++s) {
            const auto& seat = v->place[s];
            // All four parts are needed before going on, because the door is dereferenced just
            // below.
            ASSERT_TRUE(seat && seat->place_point && seat->door_point && seat->door) << what;
            if (seat->man) {
                ++occupied;
                // Seat 0 is the driver's, in line with place_drive being 0 above.
                EXPECT_EQ(s, 0u) << what << ": only drivers sit in the parked cars";
            }
            EXPECT_TRUE(seat->door->compareTag("door")) << what;
            auto* hinge = seat->door->getComponent<CarDoor>();
            ASSERT_NE(hinge, nullptr) << what;
            EXPECT_GT(hinge->OpeningTime, 0) << what;
            EXPECT_GT(hinge->PauseTime, 0) << what;
            EXPECT_GT(hinge->ClosingTime, 0) << what;
        }
        EXPECT_NE(o.transform().find("body/wheels"), nullptr) << what;
        EXPECT_NE(o.transform().find("controller"), nullptr) << what;
        for (pf::Object* w :
             {car->wheelFR.get(), car->wheelFL.get(), car->wheelBR.get(), car->wheelBL.get()}) {
            ASSERT_NE(w, nullptr) << what;
            EXPECT_EQ(w->transform().parent(), o.transform().find("body/wheels")) << what;
            // The mesh may sit on the wheel object or on a child of it.
            EXPECT_NE(w->getComponentInChildren<pf::MeshRenderer>(), nullptr) << what;
        }
        EXPECT_TRUE(car->sound_engine_start && car->sound_engine_stop && car->sound_gear) << what;
        EXPECT_FALSE(car->color_detal.empty()) << what;
        EXPECT_NE(o.getComponent<CarColorChager>(), nullptr) << what;
        // The drive starts before the vehicle component, whose start asks it to start the engine.
        EXPECT_LT(pf::typeOf<sc_car2>().priority, pf::typeOf<sc_vehicle>().priority);
        // A car without a hull, renderer or material adds nothing to the set. Cars that share a
        // paint fold into one name, so seven cars should leave three.
        if (auto* hull = o.transform().find("body/hull"))
            if (auto* r = hull->object().getComponent<pf::MeshRenderer>())
                if (auto m = r->sharedMaterial()) paints.insert(m->name());
    }
    // Together with the count of seven above, equal sets mean that each name occurs exactly once.
    EXPECT_EQ(names, (std::set<std::string>{"car2_player", "car2_red_1", "car2_red_2", "car2_blue_1",
                                            "car2_blue_2", "car2_white_1", "car2_white_2"}));
    // Set equality also rejects a fourth paint, not just a missing one.
    EXPECT_EQ(paints, (std::set<std::string>{"car_red", "car_blue", "car_white"}));
    EXPECT_EQ(occupied, 2) << "two cars have a driver to pull out";
}

TEST_P(CityCars, ThePlayersCarIsBesideHisStartAndTheHubHasTheWreckAssets) {
    pf::Object* player = g.world.find("player");
    pf::Object* own = g.world.find("car2_player");
    ASSERT_TRUE(player && own);
    // The distance is taken in a straight line, height included.
    EXPECT_LT((own->transform().position() - player->transform().position()).length(), 8);
    auto* hub = g.world.findObjectOfType<sc_game>();
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(hub->explosion_0);
    // The size must be settled before element 0 is read.
    ASSERT_EQ(hub->death_car_mat.size(), 1u);
    EXPECT_TRUE(hub->death_car_mat[0]);
    // Played for a few seconds, the parked cars stay where they were put.
    std::vector<pf::Vec3> before;
    for (sc_car2* car : cars()) before.push_back(car->transform().position());
    g.frames(180);
    const std::vector<sc_car2*> after = cars();
    // Old and new positions are paired by index, so cars() must return the same cars in the same
    // order after the 180 frames.
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_FALSE(after[i]->inert()) << after[i]->object().name();
        // Height is part of the distance, so a car that sank through the ground would fail just as
        // one that rolled away.
        EXPECT_LT((after[i]->transform().position() - before[i]).length(), 0.3f) << after[i]->object().name();
    }
}

// Both tests run once for each scene name, six runs in all. SetUp receives the name through
// GetParam().
INSTANTIATE_TEST_SUITE_P(Cities, CityCars, ::testing::Values("SmallCity", "SecondCity", "City"));

}  // namespace
}  // namespace city
