// The car-controller cars of the demo content as the game loads them: the three paint templates pass the
// controller's template check and carry what the controller, the seats and the driving camera read; four
// of them stand parked in every city, two with a driver, and stay put; the hub's traffic tables list the
// templates; the grass and sand patches are on the controller's ground materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/KelvoWheelCollider.h"
#include "core/sc_info.h"
#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/scene/scene_io.h"
#include "player/KelvoCarCameraConfig.h"
#include "tests/support/game_world.h"
#include "vehicles/CarDoor.h"
#include "vehicles/sc_SparksFriction.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

// Loads the demo content through its build list and checks the car-controller cars in two
// settings. One fixture lays a flat ground and instantiates single templates on it; the other
// loads a whole city scene and runs once per city name. Both send their cars through
// expectTrafficCar, so a parked copy must carry the same parts as the template it shares a paint
// with. GoogleTest builds a new fixture for each test, so no world, car or loaded asset carries
// over. The build list has to load first, because templates, materials and scenes are then looked
// up by name.
const std::string kBuildList = std::string(CITY_CONTENT_DIR) + "/buildlist.json";
// The order matters: the hub's car_ob is compared with this list entry by entry.
const char* const kTemplates[] = {"traffic_car_red", "traffic_car_blue", "traffic_car_white"};

// Climbs from t to the root. The walk starts at t itself, so a transform counts as being under
// itself, and a null t gives false.
bool isUnder(const pf::Transform* t, const pf::Transform* ancestor) {
    for (; t; t = t->parent())
        if (t == ancestor) return true;
    return false;
}

// Counts Error lines only; a warning or an information line does not fail a test that expects
// zero.
int errorLines(const pf::LogCapture& log) {
    return static_cast<int>(std::count_if(log.lines().begin(), log.lines().end(), [](const pf::LogLine& l) {
        return l.level == pf::LogLevel::Error;
    }));
}

// What every car-controller car carries, template or parked copy.
void expectTrafficCar(KelvoCarControllerV2& car) {
    pf::Object& o = car.object();
    // Goes into each failure message, because the callers run this helper over several cars.
    const std::string what = o.name();
    EXPECT_TRUE(o.compareTag("vehicle")) << what;
    EXPECT_NE(o.getComponent<pf::Rigidbody>(), nullptr) << what;

    auto* v = o.getComponent<sc_vehicle>();
    // A fatal assertion leaves only this void helper. The calling test carries on, so a car that
    // fails here does not keep the next ones from being checked.
    ASSERT_NE(v, nullptr) << what;
    // The driver's seat is seat 0, and the parked-car test leans on that when it looks for drivers
    // at index 0.
    EXPECT_EQ(v->place_drive, 0) << what;
    EXPECT_FALSE(v->camera_type.empty()) << what;
    EXPECT_TRUE(v->fire_ob && v->fire_point && v->lights && v->lightsBack) << what;
    EXPECT_FALSE(v->Exhaustes.empty()) << what;
    EXPECT_FALSE(v->Renderer.empty()) << what;
    auto* scrape = o.getComponent<sc_SparksFriction>();
    ASSERT_NE(scrape, nullptr) << what << ": scrape sparks, and the permission for skid marks";
    EXPECT_GT(scrape->SparksSpeed, 0) << what;
    ASSERT_EQ(v->place.size(), 4u) << what;
    for (const auto& seat : v->place) {
        // The door is dereferenced right below, so the seat and its parts are asserted first.
        ASSERT_TRUE(seat && seat->place_point && seat->door_point && seat->door) << what;
        EXPECT_TRUE(seat->door->compareTag("door")) << what;
        auto* hinge = seat->door->getComponent<CarDoor>();
        ASSERT_NE(hinge, nullptr) << what;
        // Each of the three door times must be above zero; a field left at zero fails here.
        EXPECT_GT(hinge->OpeningTime, 0) << what;
        EXPECT_GT(hinge->PauseTime, 0) << what;
        EXPECT_GT(hinge->ClosingTime, 0) << what;
    }

    // Four wheel colliders, each on its own child, and four wheel models that carry no part of the body.
    pf::WheelCollider* colliders[] = {car.FrontLeftWheelCollider.get(), car.FrontRightWheelCollider.get(),
                                      car.RearLeftWheelCollider.get(), car.RearRightWheelCollider.get()};
    pf::Object* models[] = {car.FrontLeftWheelTransform.get(), car.FrontRightWheelTransform.get(),
                            car.RearLeftWheelTransform.get(), car.RearRightWheelTransform.get()};
    // A set drops duplicates: two colliders on one object would leave three holders, and the count
    // of four below would fail.
    std::set<const pf::Object*> holders;
    for (pf::WheelCollider* wc : colliders) {
        ASSERT_NE(wc, nullptr) << what;
        // Checked apart from the next line, since isUnder also accepts the car's own root.
        EXPECT_NE(&wc->object(), &o) << what;
        EXPECT_TRUE(isUnder(&wc->transform(), &o.transform())) << what;
        holders.insert(&wc->object());
        EXPECT_NE(wc->getComponent<KelvoWheelCollider>(), nullptr) << what << ": grip and skid marks";
        // Passes from 0.30 to 0.40, and the suspension below from 0.15 to 0.25, so small tuning of
        // the content does not break the test.
        EXPECT_NEAR(wc->radius, 0.35f, 0.05f) << what;
        EXPECT_NEAR(wc->suspensionDistance, 0.2f, 0.05f) << what;
    }
    EXPECT_EQ(holders.size(), 4u) << what;
    // The loop below takes the chassis transform for every wheel model, so a missing chassis has
    // to stop the helper first.
    pf::Object* chassis = car.chassis.get();
    ASSERT_TRUE(chassis && car.COM) << what;
    for (pf::Object* m : models) {
        ASSERT_NE(m, nullptr) << what;
        EXPECT_NE(m->getComponentInChildren<pf::MeshRenderer>(), nullptr) << what;
        // Also fails when the chassis is itself one of the wheel models, because isUnder starts at
        // the object it is given.
        EXPECT_FALSE(isUnder(&chassis->transform(), &m->transform())) << what << ": the body under a wheel";
    }
    // These parts are found by path, not through the chassis field, so they are still checked if
    // that field points at some other object.
    for (pf::Transform* part : {o.transform().find("chassis/hull"), o.transform().find("chassis/cabin")}) {
        ASSERT_NE(part, nullptr) << what;
        for (pf::Object* m : models) EXPECT_FALSE(isUnder(part, &m->transform())) << what;
    }

    // Six gears with rising speeds, a torque curve each, and the controls the demo wants.
    EXPECT_EQ(car.totalGears, 6) << what;
    // Fatal, because front() below needs a list that is not empty.
    ASSERT_EQ(car.gearSpeed.size(), 6u) << what;
    EXPECT_TRUE(std::is_sorted(car.gearSpeed.begin(), car.gearSpeed.end(), std::less_equal<float>()) &&
                std::adjacent_find(car.gearSpeed.begin(), car.gearSpeed.end()) == car.gearSpeed.end())
        << what;
    // The speeds rise from gear to gear, so a first one above zero puts all six above zero.
    EXPECT_GT(car.gearSpeed.front(), 0) << what;
    EXPECT_EQ(car.engineTorqueCurve.size(), 6u) << what;
    for (const pf::Curve& curve : car.engineTorqueCurve) EXPECT_GT(curve.evaluate(0), 0) << what;
    EXPECT_EQ(car._mobileControllerType, 0) << what;
    EXPECT_TRUE(car.autoFindButtons) << what;
    EXPECT_FALSE(car.dashBoard) << what;
    EXPECT_FALSE(car.steeringWheelControl) << what;
    EXPECT_FALSE(car.useAccelerometerForSteer) << what;
    EXPECT_FALSE(car.demoGUI) << what;

    // The clips, the smoke of slipping wheels and the crash sparks.
    for (const pf::AudioClipRef* clip :
         {&car.engineStartClip, &car.engineClipOn, &car.engineClipOff, &car.asphaltSkidClip,
          &car.grassSkidClip, &car.sandSkidClip, &car.windClip, &car.brakeClip})
        EXPECT_TRUE(*clip) << what;
    EXPECT_FALSE(car.gearShiftingClips.empty()) << what;
    EXPECT_FALSE(car.crashClips.empty()) << what;
    EXPECT_TRUE(car.wheelSlipAsphalt && car.wheelSlipSand) << what;
    EXPECT_TRUE(car.contactSparkle) << what;
    EXPECT_GT(car.maximumContactSparkle, 0) << what;

    // The driving camera: two follow views and at least two fixed points.
    auto* view = o.getComponent<KelvoCarCameraConfig>();
    ASSERT_NE(view, nullptr) << what;
    ASSERT_NE(view->CamPointsParant.get(), nullptr) << what;
    EXPECT_GE(view->CamPointsParant->transform().childCount(), 2) << what;
    EXPECT_EQ(view->ParamCar.size(), 2u) << what;
}

// Bare world for trying templates one by one: no city scene is loaded, only the assets and a
// floor.
class TrafficCarTemplates : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(g.scenes->loadBuildList(kBuildList), std::nullopt);
        pf::Object* ground = g.world.createObject("Ground");
        // The box is 1 high and centred at -0.5, so its top lies at -0.5 + 0.5 = 0, the height the
        // resting cars are measured against.
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<pf::BoxCollider>()->size = {400, 1, 400};
    }
    test::GameWorld g;
};

TEST_F(TrafficCarTemplates, EachPaintPassesTheTemplateCheckAndStandsOnItsWheels) {
    std::set<std::string> paints;
    float x = 0;
    for (const char* name : kTemplates) {
        SCOPED_TRACE(name);
        auto t = g.scenes->assets().get<pf::Template>(name);
        ASSERT_TRUE(t);
        // Opened before the template is instantiated, so errors logged while the car is being
        // created count as well. Each paint gets a capture of its own.
        pf::LogCapture log;
        pf::Object* o = pf::instantiate(g.world, *t);
        ASSERT_NE(o, nullptr);
        // The cars stay in the world after their turn, so they stand at x = 0, 8 and 16 to keep
        // clear of each other.
        o->transform().setPosition({x, 0, 0});
        x += 8;
        // Gives the car time to drop onto its suspension and come to rest before the grounded and
        // height checks.
        g.frames(150);
        auto* car = o->getComponent<KelvoCarControllerV2>();
        ASSERT_NE(car, nullptr);
        EXPECT_FALSE(car->inert());
        EXPECT_TRUE(car->enabled());
        EXPECT_EQ(errorLines(log), 0) << (log.lines().empty() ? "" : log.lines().front().text);
        EXPECT_FALSE(car->canControl) << "parked: nobody drives it";
        EXPECT_TRUE(car->engineRunning) << "the traffic's engines run from the start";
        expectTrafficCar(*car);
        // Resting on the four wheels, the body clear of the ground.
        for (pf::WheelCollider* wc : {car->FrontLeftWheelCollider.get(), car->FrontRightWheelCollider.get(),
                                      car->RearLeftWheelCollider.get(), car->RearRightWheelCollider.get()})
            EXPECT_TRUE(wc->isGrounded());
        // The height of the car's origin, not of its body: it may end up at most 0.15 above or
        // below the ground.
        EXPECT_NEAR(o->transform().position().y, 0, 0.15f);
        if (auto* hull = o->transform().find("chassis/hull"))
            if (auto* r = hull->object().getComponent<pf::MeshRenderer>())
                if (auto m = r->sharedMaterial()) paints.insert(m->name());
    }
    // A missing hull, renderer or material is passed over above and shows up here as a paint
    // absent from the set. Two templates sharing a paint would also leave the set one short.
    EXPECT_EQ(paints, (std::set<std::string>{"car_red", "car_blue", "car_white"}));
}

// Creates each effect and leaves it alone, to show that none of them starts by itself.
TEST_F(TrafficCarTemplates, TheSmokeSparkAndFireTemplatesWaitToBePlayed) {
    for (const char* name :
         {"wheelSlipAsphalt", "wheelSlipSand", "skidSmoke", "contactSparkle", "contactFire"}) {
        auto t = g.scenes->assets().get<pf::Template>(name);
        ASSERT_TRUE(t) << name;
        pf::Object* o = pf::instantiate(g.world, *t);
        ASSERT_NE(o, nullptr) << name;
        auto* p = o->getComponent<pf::ParticleSystem>();
        ASSERT_NE(p, nullptr) << name;
        // An effect set to start on its own would be playing by the time these frames have run.
        g.frames(2);
        EXPECT_FALSE(p->isPlaying()) << name;
        EXPECT_GT(p->maxParticles, 0) << name;
    }
}

TEST_F(TrafficCarTemplates, TheGroundMaterialsAreFoundByTheNamesTheControllerAsks) {
    for (const char* name : {"KelvoGrassPhysics", "KelvoSandPhysics"})
        EXPECT_NE(g.scenes->assets().get<pf::PhysicMaterial>(name), nullptr) << name;
}

// Runs its tests on a complete city; the parameter is the scene name handed to loadNow.
class CityTrafficCars : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_EQ(g.scenes->loadBuildList(kBuildList), std::nullopt);
        ASSERT_EQ(g.scenes->loadNow(GetParam()), std::nullopt);
    }
    // Searches the world anew at each call, so a car added or removed while frames run changes the
    // count.
    std::vector<KelvoCarControllerV2*> cars() {
        return g.world.findObjectsOfType<KelvoCarControllerV2>(true);
    }
    test::GameWorld g;
};

// Records names, seats and positions straight after loading, then lets the city run and compares.
TEST_P(CityTrafficCars, FourParkedTwoWithADriverAndTheyStayPut) {
    const std::vector<KelvoCarControllerV2*> all = cars();
    ASSERT_EQ(all.size(), 4u);
    std::set<std::string> names;
    std::vector<pf::Vec3> before;
    int occupied = 0;
    for (KelvoCarControllerV2* car : all) {
        names.insert(car->object().name());
        EXPECT_EQ(car->transform().parent(), nullptr) << car->object().name() << ": a root";
        expectTrafficCar(*car);
        before.push_back(car->transform().position());
        auto* v = car->getComponent<sc_vehicle>();
        EXPECT_NE(v->game_sc.get(), nullptr);
        for (size_t s = 0; s < v->place.size(); ++s)
            if (v->place[s] && v->place[s]->man) {
                // Counts people in any seat, so a passenger would raise the total as well as fail
                // the seat check below.
                ++occupied;
                EXPECT_EQ(s, 0u) << car->object().name() << ": only drivers sit in the parked cars";
            }
    }
    EXPECT_EQ(names, (std::set<std::string>{"traffic_car_red_1", "traffic_car_white_1", "traffic_car_blue_1",
                                            "traffic_car_red_2"}));
    EXPECT_EQ(occupied, 2);

    // Away from the geared cars: none nearer than 12 m.
    for (KelvoCarControllerV2* car : all)
        for (const char* geared : {"car2_player", "car2_red_1", "car2_blue_1", "car2_white_1", "car2_red_2",
                                   "car2_blue_2", "car2_white_2"})
            if (pf::Object* o = g.world.find(geared)) {
                // Not every city needs to have all the geared cars: a name that is not found is
                // skipped. The distance is between the two origins, not between the bodies.
                EXPECT_GT((o->transform().position() - car->transform().position()).length(), 12.f)
                    << car->object().name() << " by " << geared;
            }

    // Opened only now, so errors logged while the scene was loading are not counted, just those of
    // the coming frames.
    pf::LogCapture log;
    g.frames(180);
    const std::vector<KelvoCarControllerV2*> after = cars();
    ASSERT_EQ(after.size(), before.size());
    // Position i of the second search is compared with position i of the first, which relies on
    // both searches returning the cars in the same order.
    for (size_t i = 0; i < after.size(); ++i) {
        const std::string what = after[i]->object().name();
        EXPECT_FALSE(after[i]->inert()) << what;
        // The length covers all three axes, so settling on the suspension uses up part of the 0.3
        // along with any rolling.
        EXPECT_LT((after[i]->transform().position() - before[i]).length(), 0.3f) << what;
        // Without someone at the wheel nobody controls the car.
        auto* v = after[i]->getComponent<sc_vehicle>();
        if (!v->place[0]->man) {
            EXPECT_FALSE(after[i]->canControl) << what;
        }
    }
    EXPECT_EQ(errorLines(log), 0) << (log.lines().empty() ? "" : log.lines().front().text);
}

TEST_P(CityTrafficCars, TheHubDrawsTrafficFromTheTemplates) {
    auto* info = g.world.findObjectOfType<sc_info>();
    ASSERT_NE(info, nullptr);
    std::vector<std::string> names;
    // An empty reference becomes an empty name, so a gap in the table shows up as a mismatch in
    // the comparison.
    for (const pf::TemplateRef& t : info->car_ob) names.push_back(t ? t->name() : "");
    // Compared as a vector: order and repeats count, unlike the name sets in the tests above.
    EXPECT_EQ(names, (std::vector<std::string>(std::begin(kTemplates), std::end(kTemplates))));
    ASSERT_FALSE(info->man.empty());
    // One number for each of the three templates, 0 to 2.
    EXPECT_EQ(info->man[0].car, (std::vector<int>{0, 1, 2}));
}

TEST_P(CityTrafficCars, GrassAndSandPatchesLieFlushOnTheStreetOnTheirMaterials) {
    for (auto [name, surface] :
         {std::pair{"GrassPatch", "KelvoGrassPhysics"}, {"SandPatch", "KelvoSandPhysics"}}) {
        pf::Object* p = g.world.find(name);
        ASSERT_NE(p, nullptr) << name;
        auto* box = p->getComponent<pf::BoxCollider>();
        ASSERT_NE(box, nullptr) << name;
        // A box without a material would have no name to compare, so this check is fatal.
        ASSERT_TRUE(box->material) << name;
        EXPECT_EQ(box->material->name(), surface);
        // Top face of the box: position, plus centre offset, plus half the height. With position
        // 0, centre -0.5 and height 1 it gives 0. The sum leaves out scale and rotation, so it
        // holds for an unscaled, level patch.
        const float top = p->transform().position().y + box->center.y + box->size.y / 2;
        EXPECT_NEAR(top, 0, 0.02f) << name;
    }
}

// Each TEST_P above runs once per name, so a new city is covered by adding its scene name here.
INSTANTIATE_TEST_SUITE_P(Cities, CityTrafficCars, ::testing::Values("SmallCity", "SecondCity", "City"));

}  // namespace
}  // namespace city
