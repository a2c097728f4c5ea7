// The keyboard sample car on a 1500 kg body (a 1.8 x 0.6 x 4.2 m box on four wheels) over a flat static
// ground, driven through the named axes: forward, back, steering, braking against the motion, the drive
// layouts, and what a disabled input component leaves on the wheels. Frames of 1/60 s.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/log.h"
#include "platform/packages/registration.h"
#include "platform/packages/sample_car_drive.h"
#include "platform/packages/sample_car_user_control.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

// Each test builds a fresh car in its own world, lets it settle, then holds named axes and steps
// fixed frames while it reads the wheels and the body's pose. The control component reads the axes
// and feeds the drive, the drive sets steering, motor and brake torque on the wheel colliders, and
// the physics turns those into motion. Settings a case needs are changed after construction,
// before the frames it measures.
constexpr float kDt = 1.f / 60;
// The order matters: the constructor derives each wheel's place from its index, front pair first
// and left before right.
enum { FL, FR, RL, RR };

// The pointers do not own anything; they point at objects living in the world, and hold only as
// long as it does.
struct Car {
    World w{9};
    Object* body;
    Rigidbody* rb;
    WheelCollider* wheel[4] = {};
    SampleCarDrive* drive;
    SampleCarUserControl* control;

    Car() {
        registerPhysicsComponents();
        registerPackageComponents();
        // The ground is 1 m thick and centred at y = -0.5, so its top lies at y = 0.
        Object* ground = w.createObject("ground");
        ground->addComponent<BoxCollider>()->size = {400, 1, 400};
        ground->transform().setPosition({0, -0.5f, 0});
        body = w.createObject("car");
        body->transform().setPosition({0, 0.9f, 0});
        body->addComponent<BoxCollider>()->size = {1.8f, 0.6f, 4.2f};
        rb = body->addComponent<Rigidbody>();
        rb->mass = 1500;
        // This puts the centre of mass 5 cm below the underside of the box, whose half height is
        // 0.3 m; a low centre keeps the car from tipping in the steered cases.
        rb->setCenterOfMass({0, -0.35f, 0});
        const char* names[4] = {"FL", "FR", "RL", "RR"};
        for (int i = 0; i < 4; ++i) {
            Object* o = w.createObject(names[i], &body->transform());
            // Odd indices go to the right, and the first two to the front, with +z as forward: FL
            // (0) lands at (-0.8, -0.2, 1.3), RR (3) at (0.8, -0.2, -1.3).
            o->transform().setLocalPosition({i % 2 ? 0.8f : -0.8f, -0.2f, i < 2 ? 1.3f : -1.3f});
            wheel[i] = o->addComponent<WheelCollider>();
        }
        drive = body->addComponent<SampleCarDrive>();
        drive->frontLeftWheel = Ref<WheelCollider>(wheel[FL]);
        drive->frontRightWheel = Ref<WheelCollider>(wheel[FR]);
        drive->rearLeftWheel = Ref<WheelCollider>(wheel[RL]);
        drive->rearRightWheel = Ref<WheelCollider>(wheel[RR]);
        control = body->addComponent<SampleCarUserControl>();
        // Without this second, the drop onto the wheels would count as movement in the tests that
        // compare positions.
        run(1);  // settle on the springs
    }
    // Rounding matters: a quotient just under a whole number would lose a frame if it were cut
    // off.
    void run(float seconds) {
        int frames = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < frames; ++i) w.frame(kDt);
    }
    // The value stays held across later runs until another call replaces it.
    void hold(const char* axis, float value) { w.input().setAxisOverride(axis, value); }
    Vec3 pos() const { return body->transform().position(); }
    // Maps the heading to -180..180 so that a left turn reads as negative: 350 becomes -10.
    float yaw() const {
        float y = body->transform().eulerAngles().y;
        return y > 180 ? y - 360 : y;
    }
};

TEST(SampleCar, DrivesWhereTheAxesPoint) {
    struct Case {
        const char* name;
        float horizontal, vertical;
        float minForward, maxForward;  // metres along z after 3 s
        float minYaw, maxYaw;          // degrees
    };
    // The bounds check direction more than performance; 1000 m and 180 degrees are practically
    // open ends. The steered cases ask for only 2 m instead of 5, because a turning car covers
    // less ground along z.
    const Case cases[] = {
        {"nothing held", 0, 0, -0.05f, 0.05f, -0.5f, 0.5f},
        {"forward", 0, 1, 5, 1000, -0.5f, 0.5f},
        {"back", 0, -1, -1000, -5, -0.5f, 0.5f},
        {"forward and right", 1, 1, 2, 1000, 10, 180},
        {"forward and left", -1, 1, 2, 1000, -180, -10},
    };
    for (const Case& c : cases) {
        Car car;
        Vec3 start = car.pos();
        car.hold("Horizontal", c.horizontal);
        car.hold("Vertical", c.vertical);
        car.run(3);
        float forward = car.pos().z - start.z;
        EXPECT_GE(forward, c.minForward) << c.name;
        EXPECT_LE(forward, c.maxForward) << c.name;
        EXPECT_GE(car.yaw(), c.minYaw) << c.name;
        EXPECT_LE(car.yaw(), c.maxYaw) << c.name;
    }
}

TEST(SampleCar, SteersTheFrontWheelsAndDrivesTheRearOrAll) {
    struct Case {
        const char* name;
        bool allWheels;
        float frontTorque, rearTorque;
    };
    // The maximum torque is shared among the driven wheels: 1500 / 2 = 750 each on the rear pair,
    // 1500 / 4 = 375 on all four.
    const Case cases[] = {
        {"rear-wheel drive", false, 0, 750},
        {"all-wheel drive", true, 375, 375},
    };
    for (const Case& c : cases) {
        Car car;
        car.drive->maxMotorTorque = 1500;
        car.drive->maxSteerAngle = 30;
        car.drive->allWheelDrive = c.allWheels;
        car.hold("Horizontal", 0.5f);
        car.hold("Vertical", 1);
        car.run(kDt);
        // The axes ease in; the drive passes on what they read.
        float h = car.w.input().getAxis("Horizontal"), v = car.w.input().getAxis("Vertical");
        EXPECT_FLOAT_EQ(car.wheel[FL]->steerAngle, 30 * h) << c.name;
        EXPECT_FLOAT_EQ(car.wheel[FR]->steerAngle, 30 * h) << c.name;
        EXPECT_EQ(car.wheel[RL]->steerAngle, 0) << c.name;
        for (int i : {FL, FR}) EXPECT_FLOAT_EQ(car.wheel[i]->motorTorque, c.frontTorque * v) << c.name;
        for (int i : {RL, RR}) EXPECT_FLOAT_EQ(car.wheel[i]->motorTorque, c.rearTorque * v) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(car.wheel[i]->brakeTorque, 0) << c.name;
    }
}

// Input against the way the car rolls brakes all four wheels; once it stands, the same input drives it.
TEST(SampleCar, BrakesWhenTheInputOpposesTheMotion) {
    Car car;
    car.hold("Vertical", 1);
    car.run(4);
    float speed = car.drive->forwardSpeed();
    // The car needs enough speed here to be still rolling forward half a second after the input
    // flips, or the brake check below would meet a car already reversing.
    ASSERT_GT(speed, 5);
    car.hold("Vertical", -1);
    car.run(0.5f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(car.wheel[i]->brakeTorque, 0) << "wheel " << i;
        EXPECT_EQ(car.wheel[i]->motorTorque, 0) << "wheel " << i;
    }
    EXPECT_LT(car.drive->forwardSpeed(), speed);
    // Time enough to stop and pick up speed backwards. The brakes must be released by then, since
    // the input now agrees with the motion.
    car.run(6);
    EXPECT_LT(car.drive->forwardSpeed(), -1) << "stopped, then reversing";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car.wheel[i]->brakeTorque, 0) << "wheel " << i;
}

// Switching off either component has to silence the wheels, both for a car that never moved and
// for one under power. Each half builds its own car, so nothing carries over.
TEST(SampleCar, ADisabledInputReadsNothingAndLeavesNoTorque) {
    struct Case {
        const char* name;
        bool disableControl, disableDrive;
    };
    const Case cases[] = {
        {"input component disabled", true, false},
        {"drive disabled", false, true},
    };
    for (const Case& c : cases) {
        // Disabled from the start: the car stays where it settled.
        {
            Car car;
            if (c.disableControl) car.control->setEnabled(false);
            if (c.disableDrive) car.drive->setEnabled(false);
            Vec3 start = car.pos();
            car.hold("Vertical", 1);
            car.run(3);
            EXPECT_LT(distance(car.pos(), start), 0.05f) << c.name;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(car.wheel[i]->motorTorque, 0) << c.name;
        }
        // Disabled while driving: the wheels let go.
        {
            Car car;
            car.hold("Horizontal", 1);
            car.hold("Vertical", 1);
            car.run(1);
            // Proves that torque was on the wheels beforehand; otherwise the zeros expected below
            // would show nothing.
            ASSERT_GT(car.wheel[RL]->motorTorque, 0) << c.name;
            if (c.disableControl) car.control->setEnabled(false);
            if (c.disableDrive) car.drive->setEnabled(false);
            // A single frame must be enough to clear torque and steering, even though both axes
            // are still held.
            car.run(kDt);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(car.wheel[i]->motorTorque, 0) << c.name;
                EXPECT_EQ(car.wheel[i]->steerAngle, 0) << c.name;
            }
        }
    }
}

TEST(SampleCar, WithoutWheelsOrADriveItWarnsOnce) {
    Car car;
    // The wheels go away after the car has already run for a second, so the drive has to notice
    // the loss while running, not just at its start.
    car.drive->frontLeftWheel = car.drive->frontRightWheel = nullptr;
    car.drive->rearLeftWheel = car.drive->rearRightWheel = nullptr;
    LogCapture logs;
    car.hold("Vertical", 1);
    car.run(0.5f);
    // Half a second is 30 frames, so a warning repeated on every frame would be counted 30 times.
    EXPECT_EQ(logs.count("has no wheel colliders"), 1);
    // From here on car.drive must not be used. The control component stays on the body and now has
    // no drive to pass its input to.
    car.w.destroy(car.drive);
    car.run(0.5f);
    EXPECT_EQ(logs.count("finds no SampleCarDrive"), 1);
}

}  // namespace
}  // namespace pf
