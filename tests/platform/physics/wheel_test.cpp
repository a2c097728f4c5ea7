// Wheel colliders on a 1500 kg car (a 1.8 x 0.6 x 4.2 m box on four wheels, 2.6 m wheelbase, 1.6 m track)
// over flat static ground (a box, once a height field): rest height, drive, brakes, turns, locked and
// disabled wheels, rpm sign, the reaction on a dynamic ground, and the wheel's data. Frames of 1/60 s over
// fixed steps of 0.02 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/scene/scene_io.h"

namespace pf {
namespace {

constexpr float kG = 9.81f;
constexpr float kWheelY = -0.2f;  // wheel centres in the car's frame: inside the box, 0.1 m above its floor
constexpr float kHalfTrack = 0.8f;
constexpr float kHalfBase = 1.3f;
enum { FL, FR, RL, RR };

struct CarSetup {
    bool terrain = false;  // a flat height field instead of the ground box
    float mass = 1500;
    Vec3 centerOfMass{0, -0.35f, 0};  // local; 0.5 m above the ground at rest
    float spring = 35000;
    float targetPosition = 0.5f;
};

struct Car {
    World w{5};
    Object* body = nullptr;
    Rigidbody* rb = nullptr;
    WheelCollider* wheel[4] = {};

    explicit Car(const CarSetup& setup = {}) {
        registerPhysicsComponents();
        w.time().fixedDeltaTime = 0.02f;
        // Bullet's ray test loses precision on boxes much longer than this, so the ground stays at 600 m.
        Object* ground = w.createObject("ground");
        if (setup.terrain) {
            auto* t = ground->addComponent<TerrainCollider>();
            t->resolution = 33;
            t->size = {200, 10, 200};
            t->heights.assign(33 * 33, 0.f);
            ground->transform().setPosition({-100, 0, -100});
        } else {
            ground->addComponent<BoxCollider>()->size = {200, 1, 600};
            ground->transform().setPosition({0, -0.5f, 250});
        }
        body = w.createObject("car");
        body->transform().setPosition({0, 0.9f, 0});
        body->addComponent<BoxCollider>()->size = {1.8f, 0.6f, 4.2f};
        rb = body->addComponent<Rigidbody>();
        rb->mass = setup.mass;
        rb->setCenterOfMass(setup.centerOfMass);
        const char* names[4] = {"FL", "FR", "RL", "RR"};
        for (int i = 0; i < 4; ++i) {
            Object* o = w.createObject(names[i], &body->transform());
            o->transform().setLocalPosition(
                {i % 2 ? kHalfTrack : -kHalfTrack, kWheelY, i < 2 ? kHalfBase : -kHalfBase});
            wheel[i] = o->addComponent<WheelCollider>();
            wheel[i]->suspensionSpring.spring = setup.spring;
            wheel[i]->suspensionSpring.targetPosition = setup.targetPosition;
        }
    }
    void run(float seconds) {
        int frames = static_cast<int>(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i) w.frame(1.f / 60);
    }
    // Settles on the springs, then moves along the car's forward at `speed` with the wheels rolling.
    void launch(float speed) {
        run(2);
        rb->velocity = body->transform().forward() * speed;
        run(0.5f);
    }
    float forwardSpeed() const { return dot(rb->velocity, body->transform().forward()); }
    WheelHit hit(int i) const {
        WheelHit h;
        EXPECT_TRUE(wheel[i]->getGroundHit(h)) << "wheel " << i;
        return h;
    }
    float maxSideSlip(int from, int to) const {
        float m = 0;
        WheelHit h;
        for (int i = from; i < to; ++i)
            if (wheel[i]->getGroundHit(h)) m = std::max(m, std::fabs(h.sidewaysSlip));
        return m;
    }
};

// Pitch and roll in degrees, signed in (-180, 180].
float tilt(float degrees) {
    return degrees > 180 ? degrees - 360 : degrees;
}

// ---- resting ----

// The springs carry each wheel's lever-rule share of the weight at the target point, so the static
// equilibrium puts every wheel centre at radius + targetPosition * suspensionDistance above the ground,
// whatever the mass, spring rate or centre of mass.
TEST(WheelCar, RestsOnItsSpringsAtTheTargetHeight) {
    struct Case {
        const char* name;
        CarSetup setup;
    };
    const Case cases[] = {
        {"default", {}},
        {"nose heavy", {false, 1500, {0, -0.35f, 0.6f}, 35000, 0.5f}},
        {"light, soft", {false, 900, {0, -0.35f, 0}, 20000, 0.5f}},
        {"heavy", {false, 2500, {0, -0.35f, 0}, 35000, 0.5f}},
        {"low target", {false, 1500, {0, -0.35f, 0}, 35000, 0.25f}},
        {"on a terrain", {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Car car(c.setup);
        // Parked: the settling bounce would otherwise set the car rolling a little.
        car.wheel[RL]->brakeTorque = car.wheel[RR]->brakeTorque = 500;
        car.run(4);
        const WheelCollider& w = *car.wheel[FL];
        float expected = w.radius + c.setup.targetPosition * w.suspensionDistance - kWheelY;
        EXPECT_NEAR(car.body->transform().position().y, expected, 0.005f);
        EXPECT_NEAR(tilt(car.body->transform().eulerAngles().x), 0, 0.2f);
        EXPECT_NEAR(tilt(car.body->transform().eulerAngles().z), 0, 0.2f);
        EXPECT_LT(car.rb->velocity.length(), 0.01f);
        // Lever rule between the axles, split evenly left and right.
        float zc = c.setup.centerOfMass.z;
        float front = c.setup.mass * (kHalfBase + zc) / (2 * kHalfBase) / 2;
        float rear = c.setup.mass / 2 - front;
        float total = 0;
        for (int i = 0; i < 4; ++i) {
            float share = i < 2 ? front : rear;
            EXPECT_NEAR(car.wheel[i]->sprungMass(), share, 0.5f) << "wheel " << i;
            WheelHit h = car.hit(i);
            EXPECT_NEAR(h.force, share * kG, 0.01f * share * kG) << "wheel " << i;
            EXPECT_NEAR(h.point.y, 0, 1e-3f);
            EXPECT_NEAR(h.normal.y, 1, 1e-4f);
            total += h.force;
        }
        EXPECT_NEAR(total, c.setup.mass * kG, 0.005f * c.setup.mass * kG);
    }
}

// ---- driving ----

TEST(WheelCar, MotorTorqueAcceleratesToASteadySpeed) {
    Car car;
    car.run(2);
    car.rb->drag = 0.3f;
    const float torque = 1500;  // N*m on each rear wheel, inside the grip of its load
    car.wheel[RL]->motorTorque = car.wheel[RR]->motorTorque = torque;
    std::vector<float> speeds;
    for (int s = 0; s < 25; ++s) {
        car.run(1);
        speeds.push_back(car.forwardSpeed());
    }
    for (size_t i = 1; i < speeds.size(); ++i) EXPECT_GE(speeds[i], speeds[i - 1] - 1e-3f) << "second " << i;
    EXPECT_LT(speeds.back() - speeds[speeds.size() - 2], 0.01f);
    // Drive force against the body's drag (v / (1 + drag dt) per step) and the spin damping of four wheels.
    // The squat tilts the suspension forces back a little, so the car settles a few per cent lower.
    const WheelCollider& w = *car.wheel[RL];
    float dragPerSpeed = car.rb->mass * car.rb->drag / (1 + car.rb->drag * 0.02f) +
                         4 * w.wheelDampingRate / (w.radius * w.radius);
    float estimate = 2 * torque / w.radius / dragPerSpeed;
    EXPECT_NEAR(speeds.back(), estimate, 0.05f * estimate);
    EXPECT_LT(speeds.back(), estimate);
    // The driven wheels turn faster than the ground goes by, the free ones roll.
    WheelHit driven = car.hit(RL), free = car.hit(FL);
    EXPECT_GT(driven.forwardSlip, 0.05f);
    EXPECT_LT(driven.forwardSlip, w.forwardFriction.extremumSlip);
    EXPECT_NEAR(free.forwardSlip, 0, 0.01f);
    EXPECT_NEAR(car.wheel[FL]->rpm(), speeds.back() / w.radius * 60 / (2 * kPi), 1.f);
    EXPECT_NEAR(car.body->transform().position().x, 0, 0.01f);
}

// Brakes shared 2.2 : 1 front to rear and pressed over 0.4 s keep all four wheels below the peak of the
// forward curve (grip 1), so the car stops at close to one g.
TEST(WheelCar, BrakesToAStopNearTheGripLimit) {
    Car car;
    car.launch(20);
    float v0 = car.forwardSpeed();
    float z0 = car.body->transform().position().z;
    std::optional<double> t15, t5;
    int frames = 0;
    while (car.forwardSpeed() > 0.01f && frames < 600) {
        float press = std::min(1.f, frames / 60.f / 0.4f);
        for (int i = 0; i < 4; ++i) car.wheel[i]->brakeTorque = (i < 2 ? 2200.f : 1000.f) * press;
        car.w.frame(1.f / 60);
        ++frames;
        if (!t15 && car.forwardSpeed() < 15) t15 = car.w.time().time;
        if (!t5 && car.forwardSpeed() < 5) t5 = car.w.time().time;
        for (int i = 0; i < 4; ++i) EXPECT_GE(car.wheel[i]->rpm(), 0) << "wheel " << i;
    }
    ASSERT_TRUE(t15 && t5);
    float decel = 10 / static_cast<float>(*t5 - *t15);
    EXPECT_GT(decel, 0.75f * kG);
    EXPECT_LT(decel, 1.0f * kG);
    float distance = car.body->transform().position().z - z0;
    EXPECT_GT(distance, v0 * v0 / (2 * kG));
    EXPECT_LT(distance, v0 * v0 / (2 * 0.65f * kG));
    car.run(2);
    EXPECT_LT(car.rb->velocity.length(), 0.01f);
    EXPECT_NEAR(car.body->transform().position().z - z0, distance, 0.02f);
}

// Locked wheels slide on the asymptote of the forward curve; the brake never turns a wheel backwards and
// nothing blows up, even with a motor pushing against it.
TEST(WheelCar, HugeBrakeTorqueLocksWithoutReversing) {
    struct Case {
        float speed;  // m/s along the car's forward
        float motor;  // N*m on the rear wheels while braking
    };
    for (Case c : {Case{12, 0}, Case{-12, 0}, Case{12, 2000}}) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " motor " + std::to_string(c.motor));
        Car car;
        car.launch(c.speed);
        float sign = c.speed > 0 ? 1.f : -1.f;
        for (int i = 0; i < 4; ++i) EXPECT_GT(car.wheel[i]->rpm() * sign, 0);
        Vec3 p0 = car.body->transform().position();
        for (int i = 0; i < 4; ++i) car.wheel[i]->brakeTorque = 1e9f;
        car.wheel[RL]->motorTorque = car.wheel[RR]->motorTorque = c.motor;
        int frames = 0;
        while (std::fabs(car.forwardSpeed()) > 0.01f && frames < 600) {
            car.w.frame(1.f / 60);
            ++frames;
            for (int i = 0; i < 4; ++i) ASSERT_GE(car.wheel[i]->rpm() * sign, 0) << "wheel " << i;
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(car.wheel[i]->rpm(), 0) << "wheel " << i;
        float distance = (car.body->transform().position() - p0).length();
        float decel = c.speed * c.speed / (2 * distance);
        EXPECT_GT(decel, 0.4f * kG);
        EXPECT_LT(decel, 0.6f * kG);
        car.run(2);
        Vec3 p = car.body->transform().position();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_LT(car.rb->velocity.length(), 0.01f);
        EXPECT_LT(car.rb->angularVelocity.length(), 0.01f);
        EXPECT_NEAR(p.y, 0.85f, 0.01f);
        EXPECT_LT((p - p0).length(), distance + 0.02f);
    }
}

// ---- turning ----

TEST(WheelCar, TurnsOnGripAtLowSpeedAndSlidesInAHardTurn) {
    {
        SCOPED_TRACE("5 m/s, 15 degrees");
        Car car;
        car.launch(5);
        car.wheel[FL]->steerAngle = car.wheel[FR]->steerAngle = 15;
        float slip = 0;
        for (int f = 0; f < 180; ++f) {
            car.w.frame(1.f / 60);
            if (f >= 30) slip = std::max(slip, car.maxSideSlip(FL, RR + 1));
        }
        EXPECT_LT(slip, 0.1f);
        // On grip the car follows the steering geometry: yaw rate v tan(steer) / wheelbase, to the right.
        float v = car.rb->velocity.length();
        float expected = v * std::tan(15 * kDegToRad) / (2 * kHalfBase);
        EXPECT_NEAR(car.rb->angularVelocity.y, expected, 0.1f * expected);
        WheelHit h = car.hit(FL);
        Vec3 steered = Quat::angleAxis(15, car.body->transform().up()) * car.body->transform().forward();
        EXPECT_GT(dot(h.forwardDir, steered), 0.9999f);
        EXPECT_NEAR(dot(h.sidewaysDir, h.forwardDir), 0, 1e-5f);
        EXPECT_GT(dot(cross(h.normal, h.forwardDir), h.sidewaysDir), 0.9999f);
    }
    {
        SCOPED_TRACE("25 m/s, 35 degrees");
        Car car;
        car.launch(25);
        car.wheel[FL]->steerAngle = car.wheel[FR]->steerAngle = 35;
        float front = 0;
        for (int f = 0; f < 60; ++f) {
            car.w.frame(1.f / 60);
            front = std::max(front, car.maxSideSlip(FL, FR + 1));
        }
        EXPECT_GT(front, 0.5f);
        // The front slides wide: far less yaw than the steering asks for, and the car stays upright.
        float v = car.rb->velocity.length();
        EXPECT_LT(car.rb->angularVelocity.y, 0.5f * v * std::tan(35 * kDegToRad) / (2 * kHalfBase));
        EXPECT_LT(std::fabs(tilt(car.body->transform().eulerAngles().z)), 10);
    }
}

// ---- spin ----

TEST(WheelCar, RpmFollowsTheDirectionOfTravel) {
    struct Case {
        float yaw;    // degrees, the car's heading
        float speed;  // m/s along its forward
    };
    for (Case c : {Case{0, 5}, Case{0, -5}, Case{90, 5}, Case{90, -5}, Case{200, 8}}) {
        SCOPED_TRACE("yaw " + std::to_string(c.yaw) + " speed " + std::to_string(c.speed));
        Car car;
        car.body->transform().setRotation(Quat::euler(0, c.yaw, 0));
        car.body->transform().setPosition({0, 0.9f, 100});
        car.launch(c.speed);
        float expected = car.forwardSpeed() / car.wheel[FL]->radius * 60 / (2 * kPi);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(car.wheel[i]->rpm(), expected, 0.03f * std::fabs(expected)) << "wheel " << i;
            EXPECT_NEAR(car.hit(i).forwardSlip, 0, 0.02f);
        }
    }
}

// ---- switching off ----

TEST(WheelCar, ADisabledWheelGivesNoForceAndNoHit) {
    Car car;
    car.run(2);
    car.wheel[FL]->setEnabled(false);
    car.run(2);
    WheelHit h;
    EXPECT_FALSE(car.wheel[FL]->isGrounded());
    EXPECT_FALSE(car.wheel[FL]->getGroundHit(h));
    for (int i : {FR, RL, RR}) EXPECT_TRUE(car.wheel[i]->isGrounded()) << "wheel " << i;
    // The other three carry the whole car.
    float carried = 0;
    for (int i : {FR, RL, RR}) carried += car.hit(i).force;
    EXPECT_NEAR(carried, car.rb->mass * kG, 0.01f * car.rb->mass * kG);

    for (WheelCollider* w : car.wheel) w->setEnabled(false);
    car.run(2);
    for (WheelCollider* w : car.wheel) EXPECT_FALSE(w->getGroundHit(h));
    EXPECT_NEAR(car.body->transform().position().y, 0.3f, 0.05f);  // on its box

    for (WheelCollider* w : car.wheel) w->setEnabled(true);
    car.run(3);
    EXPECT_NEAR(car.body->transform().position().y, 0.85f, 0.01f);
    for (WheelCollider* w : car.wheel) EXPECT_TRUE(w->isGrounded());
}

TEST(WheelCollider, WithoutABodyDoesNothingAndSaysSoOnce) {
    registerPhysicsComponents();
    World w{1};
    Object* ground = w.createObject("ground");
    ground->addComponent<BoxCollider>()->size = {20, 1, 20};
    ground->transform().setPosition({0, -0.5f, 0});
    Object* o = w.createObject("loose wheel");
    o->transform().setPosition({0, 0.6f, 0});
    auto* wheel = o->addComponent<WheelCollider>();
    wheel->motorTorque = 100;
    LogCapture log;
    for (int i = 0; i < 60; ++i) w.frame(1.f / 60);
    EXPECT_EQ(log.count("has no Rigidbody"), 1);
    EXPECT_FALSE(wheel->isGrounded());
    EXPECT_EQ(wheel->rpm(), 0);
    EXPECT_EQ(o->transform().position(), (Vec3{0, 0.6f, 0}));
}

// Bad numbers stop the wheel (one line in the log) until they are fixed.
TEST(WheelCar, ABadFieldStopsTheWheelAndSaysSoOnce) {
    Car car;
    car.run(2);
    LogCapture log;
    car.wheel[FL]->motorTorque = NAN;
    car.run(1);
    EXPECT_EQ(log.count("field 'motorTorque' is not a valid number"), 1);
    EXPECT_FALSE(car.wheel[FL]->isGrounded());
    car.wheel[FL]->motorTorque = 0;
    car.run(2);
    EXPECT_TRUE(car.wheel[FL]->isGrounded());
    EXPECT_NEAR(car.body->transform().position().y, 0.85f, 0.01f);
    EXPECT_EQ(log.count("not a valid number"), 1);
}

// The wheels push back on a dynamic body they stand on: with gravity only on the car, the pair's momentum
// grows by the car's weight alone.
TEST(WheelCar, TheGroundBodyTakesTheReaction) {
    Car car;
    Object* plate = car.w.createObject("plate");
    plate->transform().setPosition({0, 20, 0});
    plate->addComponent<BoxCollider>()->size = {6, 0.2f, 8};
    auto* prb = plate->addComponent<Rigidbody>();
    prb->mass = 1500;
    prb->useGravity = false;
    prb->constraints = kFreezeRotation | kFreezePositionX | kFreezePositionZ;
    car.body->transform().setPosition({0, 20.95f, 0});
    car.run(2);
    ASSERT_TRUE(car.wheel[FL]->isGrounded());
    EXPECT_EQ(car.hit(FL).collider.get(), plate->getComponent<BoxCollider>());
    float momentum = car.rb->mass * car.rb->velocity.y + prb->mass * prb->velocity.y;
    float expected = -car.rb->mass * kG * static_cast<float>(car.w.time().fixedTime);
    EXPECT_NEAR(momentum, expected, 0.02f * std::fabs(expected));
    EXPECT_LT(prb->velocity.y, 0.45f * expected / prb->mass);  // the plate moves with the car
}

// ---- stability ----

// Grip four times the default at walking pace, where the raw curve would overshoot every step: the limits
// on the tyre forces keep the car calm.
TEST(WheelCar, StiffTyresAtLowSpeedStayCalm) {
    Car car;
    for (WheelCollider* w : car.wheel) w->forwardFriction.stiffness = w->sidewaysFriction.stiffness = 4;
    car.run(2);
    car.rb->velocity = {0.8f, 0, 0.5f};  // a shove to the right and forward
    car.run(1);
    // The sideways part is gone, the forward part rolls on (nothing brakes), and nothing was gained.
    EXPECT_LT(std::fabs(car.rb->velocity.x), 0.01f);
    EXPECT_GT(car.forwardSpeed(), 0.4f);
    EXPECT_LT(car.rb->velocity.length(), 0.5f);
    EXPECT_LT(car.rb->angularVelocity.length(), 0.01f);
    EXPECT_NEAR(car.body->transform().position().y, 0.85f, 0.01f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(car.hit(i).forwardSlip, 0, 0.01f) << "wheel " << i;
}

TEST(WheelCar, SameInputsGiveTheSameRun) {
    auto drive = [] {
        Car car;
        car.run(1);
        car.wheel[RL]->motorTorque = car.wheel[RR]->motorTorque = 1200;
        car.wheel[FL]->steerAngle = car.wheel[FR]->steerAngle = 20;
        car.run(4);
        return PhysicsWorld::of(car.w)->stateHash();
    };
    EXPECT_EQ(drive(), drive());
}

// ---- data ----

TEST(WheelFrictionCurve, RisesToTheExtremumThenFallsToTheAsymptote) {
    WheelFrictionCurve c;  // 0.4 / 1, 0.8 / 0.5
    struct Point {
        float slip, value;
    };
    for (Point p : {Point{0, 0}, Point{0.2f, 0.6875f}, Point{-0.2f, 0.6875f}, Point{0.4f, 1},
                    Point{0.6f, 0.75f}, Point{0.8f, 0.5f}, Point{3, 0.5f}})
        EXPECT_NEAR(c.evaluate(p.slip), p.value, 1e-5f) << "slip " << p.slip;
    // Smooth: the slope matches the curve's change everywhere, and is flat at both joins.
    for (float s = 0.01f; s < 1.2f; s += 0.01f) {
        float numeric = (c.evaluate(s + 1e-3f) - c.evaluate(s - 1e-3f)) / 2e-3f;
        EXPECT_NEAR(c.slope(s), numeric, 0.01f) << "slip " << s;
    }
    EXPECT_NEAR(c.slope(0.4f), 0, 1e-5f);
    EXPECT_NEAR(c.slope(0.8f), 0, 1e-5f);
}

TEST(WheelCollider, FieldsLoadFromSceneDataAndRoundTrip) {
    registerPhysicsComponents();
    World w{1};
    Json objects =
        Json::parse(R"([{"id": 1, "name": "wheel", "components": [{"type": "WheelCollider", "fields": {
        "mass": 30, "radius": 0.36, "wheelDampingRate": 1.5, "suspensionDistance": 0.2,
        "forceAppPointDistance": 0.1, "center": [0, 0.05, 0],
        "suspensionSpring": {"spring": 50000, "damper": 3000, "targetPosition": 0.4},
        "forwardFriction": {"stiffness": 0.8},
        "sidewaysFriction": {"extremumSlip": 0.25, "extremumValue": 1.1, "asymptoteSlip": 0.6,
                             "asymptoteValue": 0.7, "stiffness": 1.2},
        "motorTorque": 250, "brakeTorque": 80, "steerAngle": -12}}]}])");
    std::vector<Object*> roots;
    ASSERT_EQ(buildStaging(w, objects, BuildOptions{"wheel.json"}, roots), std::nullopt);
    w.commit(roots);
    auto* wc = roots[0]->getComponent<WheelCollider>();
    ASSERT_TRUE(wc);
    EXPECT_EQ(wc->mass, 30);
    EXPECT_FLOAT_EQ(wc->radius, 0.36f);
    EXPECT_FLOAT_EQ(wc->wheelDampingRate, 1.5f);
    EXPECT_FLOAT_EQ(wc->suspensionDistance, 0.2f);
    EXPECT_FLOAT_EQ(wc->forceAppPointDistance, 0.1f);
    EXPECT_EQ(wc->center, (Vec3{0, 0.05f, 0}));
    EXPECT_EQ(wc->suspensionSpring.spring, 50000);
    EXPECT_EQ(wc->suspensionSpring.damper, 3000);
    EXPECT_FLOAT_EQ(wc->suspensionSpring.targetPosition, 0.4f);
    EXPECT_FLOAT_EQ(wc->forwardFriction.stiffness, 0.8f);
    EXPECT_FLOAT_EQ(wc->forwardFriction.extremumSlip, 0.4f);  // unnamed record fields keep the defaults
    EXPECT_FLOAT_EQ(wc->forwardFriction.asymptoteValue, 0.5f);
    EXPECT_FLOAT_EQ(wc->sidewaysFriction.extremumSlip, 0.25f);
    EXPECT_FLOAT_EQ(wc->sidewaysFriction.asymptoteValue, 0.7f);
    EXPECT_EQ(wc->motorTorque, 250);
    EXPECT_EQ(wc->brakeTorque, 80);
    EXPECT_EQ(wc->steerAngle, -12);

    Json again = serializeObjects(roots);
    const Json& f = again[0]["components"][0]["fields"];
    EXPECT_FLOAT_EQ(f["radius"].get<float>(), 0.36f);
    EXPECT_FLOAT_EQ(f["sidewaysFriction"]["stiffness"].get<float>(), 1.2f);
    EXPECT_FLOAT_EQ(f["suspensionSpring"]["targetPosition"].get<float>(), 0.4f);
    EXPECT_FALSE(f.contains("rpm"));

    Json bad = objects;
    bad[0]["components"][0]["fields"]["suspensionSpring"]["stiff"] = 1;
    std::vector<Object*> none;
    auto err = buildStaging(w, bad, BuildOptions{"bad.json"}, none);
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("suspensionSpring"), std::string::npos);
    EXPECT_NE(err->find("stiff"), std::string::npos);
}

TEST(WheelCollider, DefaultsOfAFreshWheel) {
    registerPhysicsComponents();
    World w{1};
    auto* wc = w.createObject("wheel")->addComponent<WheelCollider>();
    EXPECT_EQ(wc->mass, 20);
    EXPECT_EQ(wc->radius, 0.5f);
    EXPECT_EQ(wc->wheelDampingRate, 0.25f);
    EXPECT_EQ(wc->suspensionDistance, 0.3f);
    EXPECT_EQ(wc->forceAppPointDistance, 0);
    EXPECT_EQ(wc->suspensionSpring.spring, 35000);
    EXPECT_EQ(wc->suspensionSpring.damper, 4500);
    EXPECT_EQ(wc->suspensionSpring.targetPosition, 0.5f);
    const WheelFrictionCurve& fw = wc->forwardFriction;
    const WheelFrictionCurve& sw = wc->sidewaysFriction;
    EXPECT_EQ((std::vector<float>{fw.extremumSlip, fw.extremumValue, fw.asymptoteSlip, fw.asymptoteValue,
                                  fw.stiffness}),
              (std::vector<float>{0.4f, 1, 0.8f, 0.5f, 1}));
    EXPECT_EQ((std::vector<float>{sw.extremumSlip, sw.extremumValue, sw.asymptoteSlip, sw.asymptoteValue,
                                  sw.stiffness}),
              (std::vector<float>{0.2f, 1, 0.5f, 0.75f, 1}));
    EXPECT_EQ(wc->motorTorque, 0);
    EXPECT_EQ(wc->brakeTorque, 0);
    EXPECT_EQ(wc->steerAngle, 0);
    EXPECT_FALSE(wc->isGrounded());
}

// A fresh wheel sizes itself from a mesh on its object or its first child; one whose radius came from data
// keeps it.
TEST(WheelCollider, AFreshWheelTakesItsRadiusFromTheMesh) {
    registerPhysicsComponents();
    struct Reset {
        ~Reset() { WheelCollider::setMeshBoundsProvider(nullptr); }
    } reset;
    // Meshes by object name: "tyre" is 0.7 m across; "flat" is the same tyre turned 90 degrees about z.
    WheelCollider::setMeshBoundsProvider([](const Object& o) -> std::optional<Bounds> {
        if (o.name() == "tyre" || o.name() == "flat") return Bounds({}, {0.25f, 0.7f, 0.7f});
        return std::nullopt;
    });
    World w{1};
    auto* own = w.createObject("tyre")->addComponent<WheelCollider>();
    EXPECT_FLOAT_EQ(own->radius, 0.35f);

    Object* holder = w.createObject("holder");
    Object* child = w.createObject("flat", &holder->transform());
    child->transform().setLocalRotation(Quat::euler(0, 0, 90));
    child->transform().setLocalScale({1, 2, 1});
    w.createObject("second", &holder->transform());
    auto* fromChild = holder->addComponent<WheelCollider>();
    // The child's y (0.35 * 2) lies along the holder's x after the turn; its z stays 0.35.
    EXPECT_NEAR(fromChild->radius, 0.35f, 1e-5f);

    Object* turned = w.createObject("turned");
    Object* c2 = w.createObject("tyre", &turned->transform());
    c2->transform().setLocalScale({1, 2, 1});
    EXPECT_NEAR(turned->addComponent<WheelCollider>()->radius, 0.7f, 1e-5f);

    EXPECT_EQ(w.createObject("bare")->addComponent<WheelCollider>()->radius, 0.5f);

    Json objects = Json::parse(R"([{"id": 1, "name": "tyre", "components": [
        {"type": "WheelCollider", "fields": {"radius": 0.42}}]},
        {"id": 2, "name": "tyre", "components": [{"type": "WheelCollider"}]}])");
    std::vector<Object*> roots;
    ASSERT_EQ(buildStaging(w, objects, BuildOptions{"wheels.json"}, roots), std::nullopt);
    w.commit(roots);
    EXPECT_FLOAT_EQ(roots[0]->getComponent<WheelCollider>()->radius, 0.42f);
    EXPECT_FLOAT_EQ(roots[1]->getComponent<WheelCollider>()->radius, 0.35f);
}

TEST(WheelCollider, WorldPoseSitsOnTheSuspensionAndTurnsWithSteer) {
    Car car;
    car.run(2);
    car.wheel[FR]->steerAngle = 30;
    car.run(0.1f);
    Vec3 p;
    Quat q;
    car.wheel[FR]->getWorldPose(p, q);
    EXPECT_NEAR(p.y, car.wheel[FR]->radius, 0.005f);  // the wheel touches the ground
    EXPECT_NEAR(p.x, kHalfTrack, 0.01f);
    EXPECT_NEAR(p.z, kHalfBase, 0.01f);
    EXPECT_NEAR(angle(q * Vec3::forward(), Quat::euler(0, 30, 0) * Vec3::forward()), 0, 0.5f);
    car.wheel[FR]->setEnabled(false);
    car.wheel[FR]->getWorldPose(p, q);
    EXPECT_NEAR(p.y, car.wheel[FR]->transform().position().y - 0.3f, 1e-4f);  // hanging at full travel
}

}  // namespace
}  // namespace pf
