// The geared car on its wheel colliders: the wheels it makes at start, the automatic gearbox on a straight
// at full gas, braking to a stop, reverse, the speed cap, crash damage, and the templates it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/log.h"
#include "platform/physics/rigidbody.h"
#include "tests/vehicles/vehicle_world.h"

namespace city {
namespace {

using test::VehicleWorld;

// A car on the flat ground with its engine running and the cap far above what the tests reach.
sc_vehicle* runningCar(VehicleWorld& g) {
    sc_vehicle* v = g.car({0, 0, -60});
    // Each caller asserts on the result before using it. The check can't be an ASSERT here,
    // because gtest's ASSERT macros return from the function without a value and so fit only void
    // functions; the EXPECT below has no such limit.
    if (!v) return nullptr;
    v->limit_speed = 250;
    EXPECT_TRUE(v->engine_work);
    return v;
}

TEST(Car2Start, MakesFourWheelCollidersUnderBodyWheels) {
    VehicleWorld g;
    ASSERT_EQ(g.error, "");
    sc_vehicle* v = g.car();
    ASSERT_NE(v, nullptr);
    auto* car = v->getComponent<sc_car2>();
    ASSERT_NE(car, nullptr);
    EXPECT_FALSE(car->inert());
    ASSERT_EQ(car->wheels.size(), 4u);
    // The names stand in the order of car->wheels: the front pair first, then the rear pair. The
    // checks with i < 2 rest on this order, so indices 0 and 1 steer up to 25 and are driven,
    // while 2 and 3 do neither.
    const char* models[] = {"wheelFR", "wheelFL", "wheelBR", "wheelBL"};
    pf::Transform* wheelsRoot = v->transform().find("body/wheels");
    ASSERT_NE(wheelsRoot, nullptr);
    for (size_t i = 0; i < 4; ++i) {
        const WheelData1& w = car->wheels[i];
        // Stops the test when a link is missing, since the checks below go through both pointers.
        ASSERT_TRUE(w.transform && w.col) << i;
        EXPECT_EQ(w.transform->name(), models[i]);
        EXPECT_EQ(w.col->object().transform().parent(), wheelsRoot) << i;
        EXPECT_NEAR(w.col->radius, 0.35f, 1e-3f) << "from the tyre's drawn height";
        EXPECT_FLOAT_EQ(w.maxSteer, i < 2 ? 25.f : 0.f) << i;
        EXPECT_EQ(w.motor, i < 2) << "front drive by default";
        EXPECT_TRUE(w.col->isGrounded()) << i;
    }
    EXPECT_EQ(car->gears.size(), 6u);
    EXPECT_EQ(car->efficiencyTable.size(), 22u);
    EXPECT_EQ(car->currentGear, 1);
    ASSERT_TRUE(car->audio_skid);
    // The skid sound must sit on the controller's object, so the two addresses are compared rather
    // than names.
    EXPECT_EQ(&car->audio_skid->object(), car->controller.get());
    EXPECT_TRUE(car->audio_skid->loop);
    // Parked, it rests on its wheels with the hull clear of the ground.
    g.frames(120);
    EXPECT_LT(v->getComponent<pf::Rigidbody>()->velocity.length(), 0.05f);
    EXPECT_GT(v->transform().position().y, -0.05f);
}

TEST(Car2Gearbox, ShiftsUpOnAStraightAtFullGas) {
    VehicleWorld g;
    sc_vehicle* v = runningCar(g);
    ASSERT_NE(v, nullptr);
    auto* car = v->getComponent<sc_car2>();
    const pf::Vec3 from = v->transform().position();
    v->throttle = 1;
    struct Shift {
        int gear;
        double at;  // s
    };
    std::vector<Shift> shifts;
    int gear = car->currentGear;
    // Steps one frame at a time for 14 s and compares the gear after each, so a shift is timed to
    // within one frame of 1/60 s.
    for (int f = 0; f < 60 * 14; ++f) {
        g.frames(1);
        if (car->currentGear != gear) {
            shifts.push_back({car->currentGear, g.world.time().time});
            gear = car->currentGear;
        }
    }
    ASSERT_GE(shifts.size(), 2u) << "speed " << car->speed;
    for (size_t i = 0; i < shifts.size(); ++i) {
        // The car starts in gear 1, so entry 0 must be gear 2, entry 1 gear 3 and so on. A
        // downshift breaks the row: 2, 3, 2 fails at entry 2, where 4 is expected.
        EXPECT_EQ(shifts[i].gear, static_cast<int>(i) + 2) << "one gear up at a time, never down";
        if (i > 0) {
            // The small slack absorbs the rounding of summed frame times; a wait of exactly 1 s
            // still passes.
            EXPECT_GE(shifts[i].at - shifts[i - 1].at, 1.0 - 1e-6) << "an upshift waits 1 s";
        }
    }
    EXPECT_GT(car->speed, 60);
    EXPECT_LE(car->motorRPM, 5500);
    const pf::Vec3 moved = v->transform().position() - from;
    EXPECT_GT(moved.z, 100) << "forward along the car's +z";
    EXPECT_LT(std::fabs(moved.x), 2) << "and straight";
    EXPECT_FALSE(v->back_speed);
}

TEST(Car2Brakes, StopTheCarWithoutPedalOrWithItAndThenReverse) {
    struct Case {
        const char* what;
        float pedal;   // throttle while braking
        float within;  // s to come below 1 km/h
    };
    const Case cases[] = {{"foot off: the rear wheels brake", 0, 8}, {"pedal back: all four brake", -1, 4}};
    for (const Case& c : cases) {
        VehicleWorld g;
        sc_vehicle* v = runningCar(g);
        ASSERT_NE(v, nullptr);
        auto* car = v->getComponent<sc_car2>();
        v->throttle = 1;
        g.frames(60 * 4);
        // Without real speed at this point the braking loop would end at once and the time limit
        // would prove nothing.
        ASSERT_GT(car->speed, 30) << c.what;
        v->throttle = c.pedal;
        int frames = 0;
        // The limit of 20 s lies above both allowed times, so a car that doesn't brake ends the
        // loop and fails the check below instead of hanging the run.
        while (car->speed >= 1 && frames < 60 * 20) {
            g.frames(1);
            ++frames;
        }
        // Frames at 60 a second become seconds: 240 frames give 4 s, which just passes for the
        // pedal held back.
        EXPECT_LE(frames / 60.f, c.within) << c.what << ": " << car->speed << " km/h left";
        if (c.pedal == 0) {
            g.frames(120);
            EXPECT_LT(car->speed, 1) << c.what << ": stays stopped";
        } else {
            // Held back below 5 km/h, the box drops into reverse and the car backs away.
            g.frames(60 * 3);
            EXPECT_EQ(car->currentGear, 0) << c.what;
            EXPECT_TRUE(v->back_speed) << c.what;
            // The dot product with the forward axis gives the speed a sign. Below -1 the car moves
            // backward at more than 1 m/s, which a plain speed could not tell from driving
            // forward.
            EXPECT_LT(pf::dot(v->getComponent<pf::Rigidbody>()->velocity, v->transform().forward()), -1)
                << c.what;
            // Full gas while still rolling backward: the box has to leave gear 0 for gear 1 within
            // these 4 s.
            v->throttle = 1;
            g.frames(60 * 4);
            EXPECT_EQ(car->currentGear, 1) << c.what << ": forward again once slow";
        }
    }
}

TEST(Car2Drive, TheSpeedCapCutsTheMotorAndTheEngineOffRollsFree) {
    VehicleWorld g;
    sc_vehicle* v = runningCar(g);
    ASSERT_NE(v, nullptr);
    auto* car = v->getComponent<sc_car2>();
    v->limit_speed = 20;
    v->throttle = 1;
    // Gives the car 8 s to reach the cap first. The highest speed of the next 2 s then shows how
    // well the cap holds, not how the car gathers speed.
    g.frames(60 * 8);
    float fastest = 0;
    for (int f = 0; f < 120; ++f) {
        g.frames(1);
        fastest = std::max(fastest, car->speed);
    }
    EXPECT_GT(fastest, 15) << "it drives";
    // The margin of 4 km/h is there because cutting the torque stops the push but doesn't clamp
    // the speed.
    EXPECT_LT(fastest, 24) << "no motor torque at or above the cap of 20 km/h";
    v->EngineStop();
    // The wheel colliders are read after two more frames, so the drive has had time to pass the
    // stopped engine on to them.
    g.frames(2);
    for (const WheelData1& w : car->wheels) {
        EXPECT_FLOAT_EQ(w.col->motorTorque, 0);
        EXPECT_FLOAT_EQ(w.col->brakeTorque, 200) << "an engine that is off holds every wheel a little";
    }
}

TEST(Car2Crash, AWallHitAboveWalkingPaceDamagesAShownHealthBar) {
    for (bool bar : {false, true}) {
        VehicleWorld g;
        sc_vehicle* v = runningCar(g);
        ASSERT_NE(v, nullptr);
        v->health_bar = bar;
        // The wall is 1 m thick around z = -40, so its near face is at z = -40.5, about 20 m ahead
        // of the car's start at z = -60.
        pf::Object* wall = g.box("wall", {0, 1, -40}, {10, 2, 1});
        // A kinematic body isn't pushed away, so the wall takes the full blow and stays where the
        // loop expects it.
        wall->addComponent<pf::Rigidbody>()->isKinematic = true;
        v->throttle = 1;
        bool hit = false;
        for (int f = 0; f < 60 * 10 && !hit; ++f) {
            g.frames(1);
            // Both parts are needed. The speed is below 10 at the start as well, and the place
            // alone, 2 m short of the wall's face, could be reached before the car has been
            // stopped.
            hit = v->transform().position().z > -42.5f && v->getComponent<sc_car2>()->speed < 10;
        }
        g.frames(30);
        if (bar)
            EXPECT_LT(v->health, v->health_max) << "crash damage";
        else
            EXPECT_FLOAT_EQ(v->health, v->health_max) << "no bar, no crash damage";
    }
}

// Stands in for the police car's driver component: the ram rule asks only whether the car carries one.
class sc_car_cop : public pf::Component {
    PF_COMPONENT(sc_car_cop)
  public:
    // Left empty because the component has no fields; its registered name is what matters.
    static void reflect(pf::TypeBuilder<sc_car_cop>&) {}
};

TEST(Car2Crash, APoliceCarRammingThePlayersCarMakesHimWanted) {
    // The registry is shared by the tests of one process, so the name is looked up first and the
    // type is added only when it isn't there yet.
    if (!pf::TypeRegistry::instance().find("sc_car_cop")) pf::registerComponent<sc_car_cop>();
    struct Case {
        const char* what;
        bool police;  // the ramming car carries the police driver component
        bool copDriver;
        int cap;  // km/h of the ramming car
        bool wanted;
    };
    const Case cases[] = {
        {"a cop rams fast", true, true, 120, true},
        {"a cop bumps slowly", true, true, 25, false},
        {"a civilian at the wheel of a police car", true, false, 120, false},
        {"a cop in a plain car", false, true, 120, false},
    };
    for (const Case& c : cases) {
        VehicleWorld g;
        sc_vehicle* target = g.car({0, 0, 0});
        // The ramming car is made without being started, so that the police component can be added
        // before its first frame.
        sc_vehicle* ram = g.carUnstarted({0, 0, -35});
        ASSERT_TRUE(target && ram) << c.what;
        if (c.police) ram->object().addComponent<sc_car_cop>();
        // The seat links are all the rule reads; the people stand aside, out of the cars' way.
        sc_man* player = g.person("hero", {.position = {30, 0, 0}, .player = true});
        sc_man* driver = g.person("driver", {.position = {-30, 0, 0}, .cop = c.copDriver});
        target->place[0]->man = &player->object();
        ram->place[0]->man = &driver->object();
        // One second of frames lets the ramming car start before its cap and throttle are set.
        g.frames(60);
        ram->limit_speed = c.cap;
        ram->throttle = 1;
        // Ends as soon as the player is wanted. The cases that expect no alarm run the full 12 s,
        // enough even at 25 km/h, about 7 m/s, for the 35 m between the cars.
        for (int f = 0; f < 60 * 12 && !player->danger; ++f) g.frames(1);
        EXPECT_EQ(player->danger, c.wanted) << c.what;
        // Guards the cases that expect no alarm: they would also pass if the cars had not come
        // together.
        EXPECT_GT(ram->transform().position().z, -6) << c.what << ": the cars met";
    }
}

TEST(Car2Template, ABadCarLogsOneLineAndStaysInert) {
    struct Case {
        const char* what;
        void (*spoil)(sc_vehicle&);
        const char* says;
    };
    const Case cases[] = {
        {"no seats", [](sc_vehicle& v) { v.place.clear(); }, "a seat"},
        {"a seat without points", [](sc_vehicle& v) { v.place[1]->door_point = nullptr; }, "the seat points"},
        {"no camera entries", [](sc_vehicle& v) { v.camera_type.clear(); }, "a camera entry"},
        {"no wheels",
         [](sc_vehicle& v) {
             auto* car = v.getComponent<sc_car2>();
             car->wheelFL = nullptr;
             car->wheelBR = nullptr;
         },
         "the four wheel models"},
    };
    for (const Case& c : cases) {
        VehicleWorld g;
        // Opened before the car is made, so the count covers its whole life, from the start to the
        // commands at the end.
        pf::LogCapture log;
        sc_vehicle* v = g.carUnstarted({0, 0, 0});
        ASSERT_NE(v, nullptr);
        // The template is spoiled before the first frame, so the start already sees the faulty
        // car.
        c.spoil(*v);
        g.frames(60);
        auto* car = v->getComponent<sc_car2>();
        EXPECT_TRUE(car->inert()) << c.what;
        EXPECT_FALSE(car->enabled()) << c.what;
        EXPECT_EQ(log.count("sc_car2 on 'car2'"), 1) << c.what;
        EXPECT_TRUE(log.contains(pf::LogLevel::Error, c.says)) << c.what;
        EXPECT_TRUE(car->wheels.empty()) << c.what;
        v->throttle = 1;
        v->EngineStart();
        // On a sound car EngineWork sets engine_work, so the flag staying false shows that the
        // inert drive ignored the command.
        v->EngineWork();
        g.frames(60);
        EXPECT_FALSE(v->engine_work) << c.what << ": commands do nothing";
        // The count is still 1 after another second of frames and two engine commands: the fault
        // is reported once, not each time the car is used.
        EXPECT_EQ(log.count("sc_car2 on 'car2'"), 1) << c.what;
    }
}

}  // namespace
}  // namespace city
