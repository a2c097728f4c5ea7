// The car controller on a flat ground: the engine start, the gearbox under full gas up to a steady top
// speed, ABS braking, reversing, the steering limit, the overturn reset, the differential in a turn, and the
// templates it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/math/scalar.h"
#include "tests/carcontroller/controller_world.h"
#include "vehicles/car_controller_link.h"

namespace city {
namespace {

using test::ControllerWorld;

// Stands in for the traffic spawner: keeps the cars it is asked to remove.
class CcSpawner : public pf::Component {
    PF_COMPONENT(CcSpawner)
  public:
    std::vector<pf::Ref<pf::Transform>> removed;
    // Registers the method by name. CheckVision is handed just the spawner's object and cannot
    // know this test-local type, so the removal request has to arrive through the reflected name.
    static void reflect(pf::TypeBuilder<CcSpawner>& t) { t.PF_OP(DestroyUnneededObject); }
    void DestroyUnneededObject(pf::Ref<pf::Transform> car) { removed.push_back(car); }
};

// At 60 frames a second the frame counts mark the two stages of a start: engineRunning is still
// false after frame 60 and true by frame 62, while engineStarting stays set until the second stage
// ends, about a second later.
TEST(CarControllerStart, StartsTheEngineAtSceneStartOverTwoSeconds) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.carUnstarted();
    g.frames(1);
    ASSERT_FALSE(c->inert());
    EXPECT_TRUE(c->mobileController) << "forced on whatever the template says";
    EXPECT_FLOAT_EQ(g.world.time().fixedDeltaTime, 0.02f);
    EXPECT_FLOAT_EQ(c->rigid->maxAngularVelocity, 5.f);
    EXPECT_EQ(c->allWheelColliders.size(), 4u);
    EXPECT_FLOAT_EQ(c->defSteerAngle, 40.f);
    EXPECT_NE(c->transform().find("All Audio Sources"), nullptr);
    EXPECT_NE(c->transform().find("All Contact Particles"), nullptr);
    EXPECT_TRUE(c->engineStarting);
    EXPECT_FALSE(c->engineRunning);

    g.frames(59);  // 1 s
    EXPECT_FALSE(c->engineRunning);
    g.frames(2);
    EXPECT_TRUE(c->engineRunning);
    EXPECT_TRUE(c->engineStarting);
    c->KillOrStartEngine();
    EXPECT_TRUE(c->engineRunning) << "a toggle while starting does nothing";
    g.frames(61);
    EXPECT_FALSE(c->engineStarting);
    // Standing with the defaults, the clutch holds the engine above the stall speed.
    g.frames(120);
    EXPECT_TRUE(c->engineRunning);
    EXPECT_GT(c->engineRPM, c->minEngineRPM * 0.5f);

    // With the start finished, the same toggle stops the engine at once, with no frame in between.
    // The fuel input is worked out during the frames, so it is read only after some have run.
    c->KillOrStartEngine();
    EXPECT_FALSE(c->engineRunning);
    g.frames(5);
    EXPECT_FLOAT_EQ(c->fuelInput, 0.f);
    // From a stopped engine the toggle begins a new start, and engineStarting is set before the
    // call returns.
    c->KillOrStartEngine();
    EXPECT_TRUE(c->engineStarting);
}

TEST(CarControllerStart, TheVehicleSideReachesItByName) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car();
    EXPECT_EQ(findCarController(c->object()), c);
    c->gasInput = 0.75f;
    // Reads the value through its field name, so a renamed or unregistered field fails here even
    // though direct member access still compiles.
    EXPECT_FLOAT_EQ(controllerFloat(*c, "gasInput"), 0.75f);
    EXPECT_EQ(controllerObject(*c, "chassis"), c->chassis.get());
}

TEST(CarControllerStart, WithoutTheAiDriverTheAiFlagIsCleared) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.carUnstarted();
    c->AIController = true;
    // The flag is set after the component was created, so awake() is called by hand to make it
    // look at the flag again. Nothing in this test adds an AI driver to the car.
    c->awake();
    EXPECT_FALSE(c->AIController);
}

TEST(CarControllerStart, SoundShiftingToggles) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car();
    EXPECT_FALSE(c->SoundShifting);
    c->object().sendMessage("SoundShiftingTrueOrFalse");
    EXPECT_TRUE(c->SoundShifting);
    c->object().sendMessage("SoundShiftingTrueOrFalse");
    EXPECT_FALSE(c->SoundShifting);
}

TEST(CarControllerSound, AGearChangeClicksOnlyWhenShiftingSoundsAreWanted) {
    for (bool wanted : {false, true}) {
        SCOPED_TRACE(wanted ? "wanted" : "not wanted");
        ControllerWorld g;
        KelvoCarControllerV2* c = g.car();
        // 2000 samples at 8000 a second make a silent clip of 0.25 s. It is over well within the
        // 31 frames (about 0.52 s) run below, so both the shift and the removal of the sound
        // object can be checked together.
        c->gearShiftingClips = {{pf::AudioClip::create("click", std::vector<float>(2000, 0.f), 1, 8000)}};
        c->SoundShifting = wanted;
        c->automaticGear = false;  // standing, the gearbox would shift straight back down
        // The routine runs up to its first wait inside startRoutine. That is why the sound object
        // and changingGear can be checked before a frame has passed.
        c->startRoutine(c->ChangingGear(1));
        pf::Transform* click = c->transform().find("Gear Shifting AudioSource");
        // An assertion and not an expectation, because the block below uses the object. It also
        // demands that no object is made when the sounds are off.
        ASSERT_EQ(click != nullptr, wanted);
        EXPECT_TRUE(c->changingGear);
        if (click) {
            auto* source = click->object().getComponent<pf::AudioSource>();
            ASSERT_NE(source, nullptr);
            EXPECT_FLOAT_EQ(source->minDistance, 5.f);
            EXPECT_FLOAT_EQ(source->volume(), 0.3f);
        }
        g.frames(31);
        EXPECT_FALSE(c->changingGear);
        EXPECT_EQ(c->currentGear, 1);
        EXPECT_EQ(c->transform().find("Gear Shifting AudioSource"), nullptr) << "removed after its clip";
    }
}

TEST(CarControllerControl, WithoutControlGasAndBrakeDropAndTheRestStays) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car();
    // Each input gets a value that shows how it is treated: gas and brake must fall to zero, boost
    // 1.5 must be clamped to 1, and handbrake and steering must come through unchanged.
    c->canControl = false;
    c->gasInput = 1;
    c->brakeInput = 0.5f;
    c->boostInput = 1.5f;
    c->handbrakeInput = 0.7f;
    c->steerInput = -0.3f;
    g.frames(1);
    EXPECT_EQ(c->gasInput, 0.f);
    EXPECT_EQ(c->brakeInput, 0.f);
    EXPECT_EQ(c->boostInput, 1.f);
    EXPECT_FLOAT_EQ(c->handbrakeInput, 0.7f);
    EXPECT_FLOAT_EQ(c->steerInput, -0.3f);
    EXPECT_TRUE(c->engineRunning);
}

TEST(CarControllerGearbox, FullGasShiftsUpAtTheGearSpeedsAndSettlesBelowMaxspeed) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car({0, 0, -1500});
    ASSERT_TRUE(c->engineRunning);
    c->gasInput = 1;
    std::vector<float> shiftSpeeds;  // speed when each up-shift began
    bool wasChanging = false;
    int gearBefore = 0;
    std::vector<float> lastSecond;
    // 1800 frames are 30 s. The samples for the steady speed are taken from frame 1740 on, the
    // last 60 frames, after the car has had 29 s to accelerate.
    for (int f = 0; f < 60 * 30; ++f) {
        g.frames(1);
        // Catches the frame on which changingGear turns true, so a shift lasting many frames is
        // recorded once. currentGear still holds the old gear there: at the third shift the list
        // has 3 entries and the gear must be 2. A skipped gear or a shift down breaks that match.
        if (c->changingGear && !wasChanging) {
            shiftSpeeds.push_back(c->speed);
            gearBefore = c->currentGear;
            EXPECT_EQ(gearBefore, static_cast<int>(shiftSpeeds.size()) - 1) << "one gear at a time, upward";
        }
        wasChanging = c->changingGear;
        EXPECT_LE(c->speed, c->maxspeed);
        if (f >= 29 * 60) lastSecond.push_back(c->speed);
    }
    (void)gearBefore;
    ASSERT_EQ(shiftSpeeds.size(), 5u) << "up through the six gears";
    EXPECT_EQ(c->currentGear, 5) << "never above the top gear";
    for (size_t i = 0; i < shiftSpeeds.size(); ++i) {
        // The gearbox shifts up at 1.1 times the gear's speed. A gear speed of 50 would put the
        // shift at 55, and the recorded speed would have to lie from 55 up to, but not including,
        // 58. The margin of 3 allows for speed gained between frames.
        const float threshold = ControllerWorld::kGearSpeeds[i] * 1.1f;
        EXPECT_GE(shiftSpeeds[i], threshold) << "gear " << i;
        EXPECT_LT(shiftSpeeds[i], threshold + 3) << "gear " << i << ": shifts as soon as the speed allows";
    }
    // Steady: the torque of the top gear runs out between 144 and 168.
    float lo = lastSecond.front(), hi = lastSecond.front();
    for (float s : lastSecond) lo = std::min(lo, s), hi = std::max(hi, s);
    EXPECT_LT(hi - lo, 1.f);
    EXPECT_GT(lo, 140.f);
    EXPECT_LT(hi, 168.f);
    EXPECT_LT(hi, c->maxspeed);
    EXPECT_FALSE(c->reversing);
    EXPECT_NEAR(c->clutchInput, 0, 0.01f);
    EXPECT_GT(c->engineRPM, c->minEngineRPM);
}

TEST(CarControllerGearbox, ShortGearTablesClampTheGearIndex) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car();
    // The tables are cut after the car has started, because a template with short tables is
    // refused at start. With three entries the last valid index is 2, so gear 5 has to fall back
    // to gear 2 on each lookup.
    c->gearSpeed.resize(3);
    c->engineTorqueCurve.resize(3);
    c->currentGear = 5;
    c->gasInput = 1;
    pf::LogCapture capture;
    g.frames(30);
    EXPECT_EQ(capture.count("gear 5 is beyond its tables; gear 2 is used"), 1) << "logged once";
    // A read past the end of a table could bring in any number, so the results that depend on the
    // tables are checked to be finite.
    EXPECT_TRUE(std::isfinite(c->engineRPM));
    EXPECT_TRUE(std::isfinite(c->RearLeftWheelCollider->motorTorque));
}

// Drives straight at full gas to the given speed (controller units).
void driveTo(ControllerWorld& g, KelvoCarControllerV2& c, float target) {
    c.gasInput = 1;
    // Gives up after 30 s, so a car that cannot reach the target fails the test and does not hang
    // it.
    for (int f = 0; f < 60 * 30 && c.speed < target; ++f) g.frames(1);
    // A failed ASSERT returns from this helper only. The calling test goes on, with the gas still
    // fully pressed, and its later checks may then fail as well.
    ASSERT_GE(c.speed, target);
    // The car is handed back rolling with no gas. A test that needs power afterwards must press
    // the gas again.
    c.gasInput = 0;
}

TEST(CarControllerBrakes, AbsKeepsTheWheelsTurningWhileBrakingToAStop) {
    for (bool abs : {true, false}) {
        SCOPED_TRACE(abs ? "ABS" : "no ABS");
        ControllerWorld g;
        KelvoCarControllerV2* c = g.carUnstarted();
        c->ABS = abs;
        // With autoReverse on, a brake held through the stop would start driving the car backward,
        // and the final check for standstill could not hold.
        c->autoReverse = false;
        // 150 frames are 2.5 s, enough for the two-second engine start to finish before the gas is
        // used.
        g.frames(150);
        driveTo(g, *c, 60);
        c->brakeInput = 1;
        // The longest run of frames with a front wheel locked while the car still moves.
        int run = 0, longestRun = 0, movingFrames = 0;
        for (int f = 0; f < 60 * 15 && ControllerWorld::forwardSpeed(*c) > 0.05f; ++f) {
            g.frames(1);
            // Near standstill the wheels turn slowly even when they are not locked, so these
            // frames would count as locking and spoil the ABS case. They leave the current run as
            // it is.
            if (ControllerWorld::forwardSpeed(*c) < 2) continue;
            ++movingFrames;
            // Below 1 rpm either way counts as locked. Frames locked, locked, turning, locked give
            // runs of 1, 2, 0, 1 and a longest run of 2.
            run = std::abs(c->FrontLeftWheelCollider->rpm()) < 1 ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
        // Without enough moving frames the longest run would stay near 0 and the ABS case would
        // pass without having tested anything.
        ASSERT_GT(movingFrames, 10);
        if (abs)
            EXPECT_LE(longestRun, 3) << "a locked wheel is let go at once and turns again";
        else
            EXPECT_GT(longestRun, movingFrames / 2) << "the brakes lock the wheels";
        g.frames(120);
        EXPECT_LT(c->rigid->velocity.length(), 0.1f) << "stopped";
        EXPECT_FALSE(c->reversing) << "the brake was held through the stop";
    }
}

TEST(CarControllerBrakes, HandbrakeBrakesOnlyTheRearWheelsHarder) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car();
    // 123 is a marker value. If Braking() wrote to the front wheels for the handbrake, even a
    // zero, the marker would be gone. The method is called directly so that no frame can change
    // the values first.
    c->FrontLeftWheelCollider->brakeTorque = 123;
    c->FrontRightWheelCollider->brakeTorque = 123;
    c->handbrakeInput = 1;
    c->brakeInput = 0;
    c->Braking();
    EXPECT_FLOAT_EQ(c->RearLeftWheelCollider->brakeTorque, c->brake * 1.25f);
    EXPECT_FLOAT_EQ(c->RearRightWheelCollider->brakeTorque, c->brake * 1.25f);
    EXPECT_FLOAT_EQ(c->FrontLeftWheelCollider->brakeTorque, 123.f);
    EXPECT_FLOAT_EQ(c->FrontRightWheelCollider->brakeTorque, 123.f);
}

TEST(CarControllerReverse, HoldingTheBrakeAtAStopReverses) {
    struct Case {
        bool autoReverse;
        bool releaseFirst;
        bool reverses;
    };
    // With autoReverse on, holding the brake through the stop is enough. With it off, the same
    // hold only keeps the car standing, and the driver has to let go and press again to reverse.
    const Case cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("autoReverse ") + (k.autoReverse ? "on" : "off") +
                     (k.releaseFirst ? ", released at the stop" : ""));
        ControllerWorld g;
        KelvoCarControllerV2* c = g.carUnstarted();
        c->autoReverse = k.autoReverse;
        g.frames(150);
        driveTo(g, *c, 30);
        c->brakeInput = 1;
        // Brakes until the car has all but stopped, for 10 s at most. The release in the third
        // case then happens at the stop and not while the car is still travelling forward.
        for (int f = 0; f < 60 * 10 && ControllerWorld::forwardSpeed(*c) > 0.3f; ++f) g.frames(1);
        if (k.releaseFirst) {
            c->brakeInput = 0;
            g.frames(30);
            c->brakeInput = 1;
        }
        bool drivenBack = false;
        float fastestBack = 0;
        for (int f = 0; f < 240; ++f) {
            g.frames(1);
            // Checked on every frame, because the backward torque is cut above a speed of 55 and
            // may be zero on the last frame even though the car was driven back.
            if (c->RearLeftWheelCollider->motorTorque < 0) drivenBack = true;
            if (c->reversing) fastestBack = std::max(fastestBack, c->speed);
        }
        EXPECT_EQ(c->reversing, k.reverses);
        if (k.reverses) {
            EXPECT_TRUE(drivenBack) << "the brake pedal drives the wheels backward";
            EXPECT_LT(ControllerWorld::forwardSpeed(*c), -1.f) << "rolling backward";
            EXPECT_LT(fastestBack, 60.f) << "no torque backward above 55";
            EXPECT_EQ(c->FrontLeftWheelCollider->brakeTorque, 0.f) << "the brakes are released";
        } else {
            EXPECT_LT(c->rigid->velocity.length(), 0.1f);
        }
    }
}

TEST(CarControllerSteering, TheSteerLimitNarrowsWithSpeed) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car();
    c->steerInput = 1;
    g.frames(2);
    EXPECT_NEAR(c->FrontLeftWheelCollider->steerAngle, 40, 0.5f) << "at rest";
    EXPECT_EQ(c->RearLeftWheelCollider->steerAngle, 0.f);
    c->steerInput = 0;
    driveTo(g, *c, 90);
    // driveTo() released the gas. It is pressed again so that the speed stays above 80 for the
    // frame in which the limit is read.
    c->gasInput = 1;
    c->steerInput = -1;
    g.frames(1);
    EXPECT_GE(c->speed, 80.f);
    // steerAngle is the limit and stays positive. The wheel angle is the limit times the input, 6
    // * -1 = -6.
    EXPECT_FLOAT_EQ(c->steerAngle, 6.f);
    EXPECT_FLOAT_EQ(c->FrontLeftWheelCollider->steerAngle, -6.f);
    EXPECT_FLOAT_EQ(c->FrontRightWheelCollider->steerAngle, -6.f);
    // In between, the limit follows the speed.
    c->speed = 40;
    c->Engine();
    // The speed is read after Engine() has run, so the expected limit matches the speed the car
    // has at that point. If it is still 40, 40 / 80 = 0.5 lies halfway between 40 and 6, a limit
    // of 23 degrees.
    const float expected = pf::lerp(40, 6, c->speed / 80);
    EXPECT_NEAR(c->steerAngle, expected, 0.01f);
}

TEST(CarControllerOverturn, ACarOnItsSideIsSetUprightAfterThreeSeconds) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.carUnstarted({1, 1, 0}, {0, 0, 90});
    c->COM->transform().setLocalPosition({0, 0.95f, 0});  // the box's middle: it rests on its side
    auto upright = [&] {
        // Accepts a roll within 30 degrees of upright on either side. A lean of 10 degrees the
        // other way reads as 350, hence the second half of the test.
        const float z = c->transform().eulerAngles().z;
        return z < 30 || z > 330;
    };
    int frame = 0;
    float yBefore = 0;
    for (; frame < 60 * 8 && !upright(); ++frame) {
        // Stored before each frame, so when the loop ends it holds the height from just before the
        // car was set upright. The 3 m lift is measured from there and not from the spawn height.
        yBefore = c->transform().position().y;
        g.frames(1);
    }
    ASSERT_TRUE(upright()) << "set upright";
    // The count starts with the scene, so 180 frames are the 3 s wait itself. The upper bound of
    // 300 leaves up to two seconds for the car to settle and slow down before the timer can run.
    EXPECT_GE(frame, 180) << "not before 3 s on its side";
    EXPECT_LE(frame, 60 * 5);
    EXPECT_NEAR(c->transform().position().y, yBefore + 3, 0.2f) << "lifted 3 m";
    EXPECT_EQ(c->resetTime, 0.f);
}

TEST(CarControllerOverturn, TheResetTimeGrowsOnlyWhileSlowAndTipped) {
    struct Case {
        const char* name;
        pf::Vec3 euler;
        float speed;
        bool grows;
    };
    // The cases change one condition at a time: a tipped car at speed 6 counts as moving, and a
    // roll of 59 is not yet tipped far enough.
    const Case cases[] = {{"upright", {0, 0, 0}, 0, false},
                          {"on its side", {0, 0, 90}, 0, true},
                          {"on its side at speed", {0, 0, 90}, 6, false},
                          {"roll 59", {0, 0, 59}, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ControllerWorld g;
        KelvoCarControllerV2* c = g.car();
        c->rigid->isKinematic = true;  // hold the pose while the timer is read
        c->transform().setRotation(pf::Quat::euler(k.euler));
        c->rigid->isKinematic = false;
        c->resetTime = 0;
        c->speed = k.speed;
        // The calls follow each other with no frame between them, so physics cannot tilt the car
        // further and the speed set above is not recalculated.
        for (int i = 0; i < 10; ++i) c->ResetCar();
        EXPECT_EQ(c->resetTime > 0, k.grows);
    }
}

TEST(CarControllerDifferential, TheSlowerWheelOfTheDrivenAxleLosesTorqueInATurn) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car();
    c->gasInput = 0.6f;
    c->steerInput = 1;  // right: the left wheels run the outer line
    g.frames(240);
    const float l = std::abs(c->RearLeftWheelCollider->rpm());
    const float r = std::abs(c->RearRightWheelCollider->rpm());
    // Called right after the two rpm values were read, with no frame between, so the method works
    // from the same wheel speeds as the expectations below.
    c->Differential();
    // The ratio formula adds 5, so it drops below 1 only when the wheels differ by more than 5
    // rpm. A smaller gap would make the last check of the turn impossible.
    ASSERT_GT(l, r + 5);
    const float s = l + r;
    const float diff = pf::clamp(r - l, -50.f, 50.f);
    EXPECT_FLOAT_EQ(c->differentialDifference, diff);
    EXPECT_FLOAT_EQ(c->differentialRatioLeft, 1.f);
    // With left 110 and right 90 rpm, the sum is 200 and the difference -20, giving (-20 + 200 +
    // 5) / 200 = 0.925 for the slower right wheel. The faster left wheel keeps 1.
    EXPECT_NEAR(c->differentialRatioRight, pf::clamp01((diff + s + 5) / s), 1e-5f);
    EXPECT_LT(c->differentialRatioRight, 1.f);

    c->useDifferential = false;
    c->Differential();
    EXPECT_EQ(c->differentialRatioLeft, 1.f);
    EXPECT_EQ(c->differentialRatioRight, 1.f);
}

// On a standing car the sum of the wheel speeds, which the ratio is divided by, is at or near
// zero. The ratios must still come out as 1, or the car could not pull away evenly.
TEST(CarControllerDifferential, StillWheelsGiveRatiosOfOne) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.carUnstarted();
    g.frames(1);
    c->Differential();
    EXPECT_EQ(c->differentialRatioLeft, 1.f);
    EXPECT_EQ(c->differentialRatioRight, 1.f);
}

TEST(CarControllerTemplate, ABadTemplateLogsOneLineAndStaysInert) {
    struct Case {
        const char* name;
        std::function<void(KelvoCarControllerV2&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"fewer torque curves than gears", [](KelvoCarControllerV2& c) { c.engineTorqueCurve.resize(4); },
         "6 torque curves (it has 4)"},
        {"fewer gear speeds than gears", [](KelvoCarControllerV2& c) { c.gearSpeed.resize(2); },
         "6 gear speeds (it has 2)"},
        {"a chassis without COM", [](KelvoCarControllerV2& c) { c.COM = nullptr; }, "a COM with its chassis"},
        {"no wheel collider", [](KelvoCarControllerV2& c) { c.RearRightWheelCollider = nullptr; },
         "the four wheel colliders"},
        {"no wheel transform", [](KelvoCarControllerV2& c) { c.FrontLeftWheelTransform = nullptr; },
         "the four wheel transforms"},
        {"no gears", [](KelvoCarControllerV2& c) { c.totalGears = 0; }, "a gear"},
        {"a zero gear speed", [](KelvoCarControllerV2& c) { c.gearSpeed[0] = 0; }, "positive gear speeds"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ControllerWorld g;
        KelvoCarControllerV2* c = g.carUnstarted();
        // The template is spoiled before the first frame, because the controller checks it when
        // the scene starts.
        k.spoil(*c);
        pf::LogCapture capture;
        // Full gas for 4 s, twice the length of an engine start, gives a controller that was not
        // really switched off every chance to start the engine or drive the wheels.
        c->gasInput = 1;
        g.frames(240);
        std::vector<std::string> errors;
        for (const pf::LogLine& line : capture.lines())
            if (line.level == pf::LogLevel::Error) errors.push_back(line.text);
        // Must hold before errors[0] is read below, and it rejects a second error line from later
        // frames.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("KelvoCarControllerV2 on 'CarController'"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(k.says), std::string::npos) << errors[0];
        EXPECT_TRUE(c->inert());
        EXPECT_FALSE(c->enabled());
        EXPECT_FALSE(c->engineRunning);
        // The colliders are looked up in the object tree and not through the controller's fields,
        // since one case has set such a field to null.
        for (auto* w : c->object().getComponentsInChildren<pf::WheelCollider>())
            EXPECT_EQ(w->motorTorque, 0.f);
        EXPECT_TRUE(std::isfinite(c->transform().position().y));
    }
}

TEST(CarControllerTemplate, ABareControllerNamesAllItLacksInOneLine) {
    ControllerWorld g;
    pf::Object* o = g.world.createObject("Bare");
    auto* c = o->addComponent<KelvoCarControllerV2>();
    pf::LogCapture capture;
    g.frames(10);
    EXPECT_TRUE(c->inert());
    ASSERT_EQ(capture.count("KelvoCarControllerV2 on 'Bare'"), 1);
    // Both missing parts have to appear in the same message, in this order, so the wording and
    // order of the list are part of what is tested.
    EXPECT_TRUE(capture.contains(pf::LogLevel::Error, "a rigid body, the four wheel colliders"));
}

TEST(CarControllerVision, AHiddenCarIsReportedOnceAfterTwoSeconds) {
    struct Case {
        const char* name;
        int wallLayer;  // -1: no wall
        bool reported;
    };
    // The wall stands at z 20, halfway between the player at 0 and the car at 40. Only a wall on
    // layer 11 counts as hiding the car; one on layer 0 in the same place does not.
    const Case cases[] = {{"behind a layer-11 wall", 11, true},
                          {"behind a wall of another layer", 0, false},
                          {"in the open", -1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ControllerWorld g;
        pf::registerComponent<CcSpawner>();
        KelvoCarControllerV2* c = g.car({0, 0, 40});
        pf::Object* player = g.world.createObject("Player");
        player->transform().setPosition({0, 1, 0});
        if (k.wallLayer >= 0) {
            pf::Object* wall = g.world.createObject("Wall");
            wall->transform().setPosition({0, 1, 20});
            wall->addComponent<pf::BoxCollider>()->size = {10, 6, 1};
            wall->setLayer(k.wallLayer);
        }
        pf::Object* spawnerObject = g.world.createObject("Spawner");
        auto* spawner = spawnerObject->addComponent<CcSpawner>();
        // The routine belongs to the spawner, not to the car it checks. It runs to its first wait
        // at once, so checking is already set on the next line.
        spawner->startRoutine(c->CheckVision(spawnerObject, &player->transform()));
        EXPECT_TRUE(c->checking);
        // 110 frames are about 1.83 s and the 20 after them bring it to 2.17 s, so the report has
        // to fall within that short window around 2 s.
        g.frames(110);
        EXPECT_TRUE(spawner->removed.empty()) << "not before 2 s";
        g.frames(20);
        ASSERT_EQ(spawner->removed.size(), k.reported ? 1u : 0u);
        if (k.reported) {
            EXPECT_EQ(spawner->removed[0].get(), &c->transform());
        }
        // A second check on the same car sends nothing, however long after.
        spawner->startRoutine(c->CheckVision(spawnerObject, &player->transform()));
        g.frames(300);
        EXPECT_EQ(spawner->removed.size(), k.reported ? 1u : 0u);
    }
}

TEST(CarControllerVision, ACarGoneBeforeTheRaySendsNothing) {
    ControllerWorld g;
    pf::registerComponent<CcSpawner>();
    KelvoCarControllerV2* c = g.car({0, 0, 40});
    pf::Object* player = g.world.createObject("Player");
    pf::Object* wall = g.world.createObject("Wall");
    wall->transform().setPosition({0, 1, 20});
    wall->addComponent<pf::BoxCollider>()->size = {10, 6, 1};
    wall->setLayer(11);
    pf::Object* spawnerObject = g.world.createObject("Spawner");
    auto* spawner = spawnerObject->addComponent<CcSpawner>();
    spawner->startRoutine(c->CheckVision(spawnerObject, &player->transform()));
    // The car is destroyed while the routine is still waiting. The wall would otherwise get it
    // reported, so an empty list after 3 s shows that the routine notices the car is gone when it
    // resumes.
    g.world.destroy(&c->object());
    g.frames(180);
    EXPECT_TRUE(spawner->removed.empty());
}

TEST(CarControllerSound, TheListenerFadeFollowsTheDistance) {
    // The fade is 1 up to a distance of 10 and falls evenly to 0 at 20, as (20 - distance) / 10:
    // at 15 it is 0.5, at 19 it is 0.1. Outside that span it is held at 1 or 0.
    const std::pair<float, float> cases[] = {{5, 1}, {10, 1}, {15, 0.5f}, {19, 0.1f}, {20, 0}, {40, 0}};
    for (auto [distance, fade] : cases) {
        SCOPED_TRACE(distance);
        ControllerWorld g;
        pf::Object* ear = g.world.createObject("Listener");
        ear->addComponent<pf::AudioListener>();
        KelvoCarControllerV2* c = g.car();
        // Placed relative to where the car stands after its start, so the distance is exact. The
        // frame that follows lets the controller work out the fade again.
        ear->transform().setPosition(c->transform().position() + pf::Vec3{distance, 0, 0});
        g.frames(1);
        EXPECT_NEAR(c->distance_percent, fade, 1e-3f);
    }
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car();
    EXPECT_EQ(c->distance_percent, 0.f) << "nothing to hear without a listener";
}

TEST(CarControllerTorque, TheMotorTorqueIsCutAtItsLimits) {
    struct Case {
        const char* name;
        std::function<void(KelvoCarControllerV2&)> set;
        bool torque;
    };
    const Case cases[] = {
        {"driving", [](KelvoCarControllerV2&) {}, true},
        {"above maxspeed", [](KelvoCarControllerV2& c) { c.speed = c.maxspeed + 1; }, false},
        {"engine off", [](KelvoCarControllerV2& c) { c.engineRunning = false; }, false},
        {"clutch open", [](KelvoCarControllerV2& c) { c.clutchInput = 1; }, false},
        {"reversing above 55",
         [](KelvoCarControllerV2& c) {
             c.reversing = true;
             c.brakeInput = 1;
             c.speed = 56;
         },
         false},
        {"reversing at 50",
         [](KelvoCarControllerV2& c) {
             c.reversing = true;
             c.brakeInput = 1;
             c.speed = 50;
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ControllerWorld g;
        KelvoCarControllerV2* c = g.car();
        // These values alone give torque, as the unchanged "driving" case shows. Each case is
        // applied after them, so a cut can only come from what that case changes.
        c->gasInput = 1;
        c->clutchInput = 0;
        c->speed = 10;
        c->differentialRatioLeft = 1;
        k.set(*c);
        pf::WheelCollider* w = c->RearLeftWheelCollider.get();
        c->ApplyMotorTorque(w, 1000, true);
        EXPECT_EQ(w->motorTorque != 0, k.torque) << w->motorTorque;
        if (k.torque) {
            // The sign matters as well as the size: torque must be negative when reversing and
            // positive when driving forward.
            EXPECT_EQ(w->motorTorque < 0, c->reversing);
        }
    }
}

TEST(CarControllerChassis, TheCentreOfMassSinksWithSpeedAndYawHelpNeedsTheRearWheels) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.car();
    g.frames(1);
    EXPECT_FALSE(c->rigid->automaticCenterOfMass);
    EXPECT_NEAR(c->rigid->centerOfMass.y, 0.5f, 0.02f) << "at COM while standing";
    // Chassis() is called directly, since a frame would replace the made-up speed with the real
    // one. At 120 the centre of mass has sunk to the height of the front wheel collider.
    c->speed = 120;
    c->Chassis();
    EXPECT_FLOAT_EQ(c->rigid->centerOfMass.y, c->FrontLeftWheelCollider->transform().localPosition().y);

    // Yaw help under gas and steering, only with both rear wheels down.
    c->speed = 0;
    c->gasInput = 1;
    c->steerInput = 1;
    // Clears any spin left from before, so a positive yaw after the frame comes from this gas and
    // right steering. The frame lets physics act on the help before the spin is read.
    c->rigid->angularVelocity = {};
    c->AntiRollBars();
    g.frames(1);
    EXPECT_GT(c->rigid->angularVelocity.y, 0.f);
}

}  // namespace
}  // namespace city
