// Forces in their four modes, drag, clamps, axis locks, writes of pose and velocity, and the explosion
// force, each on a lone body in empty space so the numbers can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace pf {
namespace {

// Checks the motion of a rigid body against results worked out in closed form. A test makes a
// fresh world, adds a cube and usually lets one frame pass so that the body enters the simulation.
// It then queues forces or writes fields, runs a known number of frames and compares velocity and
// pose. A frame of kDt runs one fixed step, so counting frames counts steps. Angular velocity is
// in radians per second, while euler angles are in degrees.
constexpr float kDt = 0.02f;

// The constructor registers the physics components before cube() can add one. Table-driven tests
// mostly build a new Space per case, so no body or velocity carries over from the case before.
struct Space {
    World w{3};
    Space() { registerPhysicsComponents(); }
    void steps(int n) {
        for (int i = 0; i < n; ++i) w.frame(kDt);
    }
    // A unit cube body without gravity or drag, so one step changes only what the test applies.
    Rigidbody* cube(const char* name, Vec3 at, float mass = 1) {
        Object* o = w.createObject(name);
        o->transform().setPosition(at);
        o->addComponent<BoxCollider>();
        // Linear drag is not set here: tests that expect an unchanged velocity after several steps
        // rely on its default being zero.
        auto* rb = o->addComponent<Rigidbody>();
        rb->mass = mass;
        rb->useGravity = false;
        rb->angularDrag = 0;
        return rb;
    }
};

// The tolerance is absolute and applies per axis, so large expected values need a looser one than
// small ones.
void expectNear(Vec3 a, Vec3 b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct ModeCase {
    ForceMode mode;
    // The torque test stores an angular velocity here instead, for its own torque and inertia.
    Vec3 velocityAfterOneStep;  // for (4, 0, 0) on 2 kg over 0.02 s
};

TEST(PhysicsForces, EachModeChangesVelocityByItsRuleAndAppliesOnce) {
    // With 2 kg the four results differ: 0.04, 0.08, 2 and 4 m/s. At 1 kg Force would equal
    // Acceleration and Impulse would equal VelocityChange, and a mix-up would go unseen.
    const ModeCase cases[] = {
        {ForceMode::Force, {4.f / 2 * kDt, 0, 0}},
        {ForceMode::Acceleration, {4.f * kDt, 0, 0}},
        {ForceMode::Impulse, {4.f / 2, 0, 0}},
        {ForceMode::VelocityChange, {4, 0, 0}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Space s;
        Rigidbody* rb = s.cube("body", {}, 2);
        s.steps(1);
        rb->addForce({4, 0, 0}, c.mode);
        s.steps(1);
        expectNear(rb->velocity, c.velocityAfterOneStep, 1e-4f);
        // No new force is added, so an unchanged velocity proves the first one was used up. The
        // body has then moved for four steps, including the one that applied the force: 4 m/s
        // gives 4 * 4 * 0.02 = 0.32 m.
        s.steps(3);
        expectNear(rb->velocity, c.velocityAfterOneStep, 1e-4f);
        EXPECT_NEAR(rb->transform().position().x, c.velocityAfterOneStep.x * 4 * kDt, 1e-4f);
    }
}

TEST(PhysicsForces, TorqueModesFollowTheInertia) {
    // A unit cube of 1 kg: inertia 1/6 about every axis.
    const ModeCase cases[] = {
        {ForceMode::Force, {0, 0, 0.3f * 6 * kDt}},
        {ForceMode::Acceleration, {0, 0, 0.3f * kDt}},
        {ForceMode::Impulse, {0, 0, 0.3f * 6}},
        {ForceMode::VelocityChange, {0, 0, 0.3f}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Space s;
        Rigidbody* rb = s.cube("body", {});
        s.steps(1);
        // Dividing by an inertia of 1/6 multiplies by 6: as an impulse 0.3 gives 1.8 rad/s, as a
        // force 1.8 * 0.02 = 0.036. The last two modes skip the inertia.
        rb->addTorque({0, 0, 0.3f}, c.mode);
        s.steps(1);
        expectNear(rb->angularVelocity, c.velocityAfterOneStep, 1e-4f);
        expectNear(rb->velocity, {}, 1e-6f);
    }
}

TEST(PhysicsForces, AForceAddedBetweenStepsWaitsForTheNextStepAndCountsOnce) {
    Space s;
    Rigidbody* rb = s.cube("body", {});
    s.steps(1);
    rb->addForce({0, 3, 0}, ForceMode::VelocityChange);
    s.w.frame(kDt / 2);  // no step in this frame
    EXPECT_EQ(rb->velocity.y, 0);
    // The two half frames add up to 0.02 s, so the step that takes the waiting change runs here.
    s.w.frame(kDt / 2);
    EXPECT_NEAR(rb->velocity.y, 3, 1e-5f);
    s.steps(2);
    EXPECT_NEAR(rb->velocity.y, 3, 1e-5f);
}

// Needs a Rigidbody on the same object, since the lookup in fixedUpdate() is not checked. The
// force is given without a mode, and the expected values below hold it to ForceMode::Force.
struct Pusher : Component {
    PF_COMPONENT(Pusher)
  public:
    static void reflect(TypeBuilder<Pusher>&) {}
    void fixedUpdate() override { getComponent<Rigidbody>()->addForce({10, 0, 0}); }
};

TEST(PhysicsForces, AForceAddedInFixedUpdateActsInThatStep) {
    Space s;
    registerComponent<Pusher>();
    Rigidbody* rb = s.cube("body", {}, 2);
    s.steps(1);
    // Added after the first step, so the pushes start with the next one: 10 / 2 * 0.02 = 0.1 m/s
    // per step, 0.5 after five. A force that waited a step would leave the first check at zero.
    rb->object().addComponent<Pusher>();
    s.steps(1);
    EXPECT_NEAR(rb->velocity.x, 10.f / 2 * kDt, 1e-5f);
    s.steps(4);
    EXPECT_NEAR(rb->velocity.x, 5 * 10.f / 2 * kDt, 1e-4f);
}

TEST(PhysicsForces, AForceAtAPointAlsoTurnsTheBody) {
    Space s;
    Rigidbody* rb = s.cube("body", {0, 2, 0});
    s.steps(1);
    // 1 N*s up, 1 m right of the centre: a turn about +z of r x p / I = 1 / (1/6).
    rb->addForceAtPosition({0, 1, 0}, {1, 2, 0}, ForceMode::Impulse);
    s.steps(1);
    expectNear(rb->velocity, {0, 1, 0}, 1e-4f);
    // The result of 6 rad/s also relies on the default maxAngularVelocity not being lower, as it
    // is not raised here.
    expectNear(rb->angularVelocity, {0, 0, 6}, 1e-3f);
}

TEST(PhysicsForces, RelativeForceAndTorqueUseTheBodysAxes) {
    Space s;
    Rigidbody* rb = s.cube("body", {});
    rb->transform().setRotation(Quat::euler(0, 90, 0));  // forward turns to world right
    s.steps(1);
    // Used as a world direction, forward would give (0, 0, 2) instead of (2, 0, 0).
    rb->addRelativeForce(Vec3::forward() * 2, ForceMode::VelocityChange);
    rb->addRelativeTorque(Vec3::forward() * 0.5f, ForceMode::VelocityChange);
    s.steps(1);
    expectNear(rb->velocity, {2, 0, 0}, 1e-4f);
    expectNear(rb->angularVelocity, {0.5f, 0, 0}, 1e-4f);
}

TEST(PhysicsForces, DragAndAngularDragSlowByOneOverOnePlusDragTimesStep) {
    Space s;
    Rigidbody* rb = s.cube("body", {});
    rb->drag = 2;
    rb->angularDrag = 0.5f;
    rb->velocity = {10, 0, 0};
    rb->angularVelocity = {0, 4, 0};
    s.steps(10);
    // Dividing by 1.04 ten times leaves about 6.756 m/s. Exponential decay would leave about
    // 6.703, which the tolerance tells apart.
    EXPECT_NEAR(rb->velocity.x, 10 / std::pow(1 + 2 * kDt, 10.f), 1e-3f);
    EXPECT_NEAR(rb->angularVelocity.y, 4 / std::pow(1 + 0.5f * kDt, 10.f), 1e-3f);
}

TEST(PhysicsForces, AngularVelocityIsClampedToTheBodysMaximum) {
    // Zero is a real maximum that stops the turn, not a sign for no limit.
    const float maxima[] = {7, 3, 0};
    for (float max : maxima) {
        SCOPED_TRACE(max);
        Space s;
        Rigidbody* rb = s.cube("body", {});
        rb->maxAngularVelocity = max;
        rb->angularVelocity = {0, 50, 0};
        s.steps(1);
        EXPECT_NEAR(rb->angularVelocity.length(), max, 1e-4f);
        EXPECT_NEAR(rb->angularVelocity.y, max, 1e-4f);
    }
}

struct LockCase {
    int constraints;
    Vec3 velocity;  // after a velocity change of (1, 1, 1)
    Vec3 angular;   // after an angular velocity change of (1, 1, 1)
};

TEST(PhysicsForces, FrozenAxesNeitherMoveNorTurn) {
    const LockCase cases[] = {
        {kFreezeNone, {1, 1, 1}, {1, 1, 1}},
        {kFreezePositionX, {0, 1, 1}, {1, 1, 1}},
        {kFreezePositionY | kFreezePositionZ, {1, 0, 0}, {1, 1, 1}},
        {kFreezeRotationZ, {1, 1, 1}, {1, 1, 0}},
        {kFreezeAll, {0, 0, 0}, {0, 0, 0}},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.constraints);
        Space s;
        Rigidbody* rb = s.cube("body", {});
        rb->constraints = c.constraints;
        // Raised well above the length of (1, 1, 1), about 1.73, so that only the locks can change
        // the result.
        rb->maxAngularVelocity = 100;
        s.steps(1);
        rb->addForce({1, 1, 1}, ForceMode::VelocityChange);
        rb->addTorque({1, 1, 1}, ForceMode::VelocityChange);
        s.steps(5);
        expectNear(rb->velocity, c.velocity, 1e-4f);
        expectNear(rb->angularVelocity, c.angular, 1e-3f);
        expectNear(rb->transform().position(), c.velocity * (5 * kDt), 1e-4f);
    }
}

TEST(PhysicsForces, KinematicBodiesIgnoreForces) {
    Space s;
    Rigidbody* rb = s.cube("body", {1, 2, 3});
    rb->isKinematic = true;
    // Gravity is on so that the test shows it is ignored too. The explosion below is also in
    // reach: the cube's nearest point is about 2.96 m away, inside the radius of 10.
    rb->useGravity = true;
    s.steps(1);
    rb->addForce({100, 0, 0}, ForceMode::VelocityChange);
    rb->addTorque({0, 100, 0}, ForceMode::Impulse);
    rb->addExplosionForce(1000, {0, 0, 0}, 10, 0, ForceMode::Impulse);
    s.steps(5);
    expectNear(rb->transform().position(), {1, 2, 3}, 1e-6f);
    expectNear(rb->velocity, {}, 1e-6f);
    expectNear(rb->angularVelocity, {}, 1e-6f);
}

TEST(PhysicsForces, GravityActsOnlyWhenTheBodyUsesIt) {
    for (bool gravity : {false, true}) {
        SCOPED_TRACE(gravity);
        Space s;
        Rigidbody* rb = s.cube("body", {0, 10, 0});
        rb->useGravity = gravity;
        // Fifty steps make one second, hence 9.81 m/s. Velocity is updated before position, so the
        // fall is 9.81 * 0.02 * 0.02 * (50 * 51 / 2), about 5 m, from 10 to 5.
        s.steps(50);
        EXPECT_NEAR(rb->velocity.y, gravity ? -9.81f : 0.f, 1e-3f);
        if (gravity)
            EXPECT_LT(rb->transform().position().y, 6);
        else
            EXPECT_EQ(rb->transform().position().y, 10);
    }
    // Switching it off later stops the fall where it is.
    Space s;
    Rigidbody* rb = s.cube("body", {0, 10, 0});
    rb->useGravity = true;
    s.steps(10);
    rb->useGravity = false;
    // About -1.96 m/s after ten steps. Without gravity the body keeps this speed and goes on
    // sinking; it just stops speeding up.
    Vec3 v = rb->velocity;
    s.steps(10);
    expectNear(rb->velocity, v, 1e-5f);
}

TEST(PhysicsForces, ATeleportKeepsTheVelocityAndVelocityWritesTakeEffect) {
    Space s;
    Rigidbody* rb = s.cube("body", {});
    rb->velocity = {1, 0, 0};
    s.steps(2);
    EXPECT_NEAR(rb->transform().position().x, 2 * kDt, 1e-5f);
    // The jump of about 10 m must not be read as motion: the next step adds only the 0.02 m due to
    // the old velocity of 1 m/s.
    rb->transform().setPosition({10, 5, 0});
    s.steps(1);
    expectNear(rb->transform().position(), {10 + kDt, 5, 0}, 1e-5f);
    expectNear(rb->velocity, {1, 0, 0}, 1e-6f);

    rb->velocity = {0, -2, 0};
    rb->angularVelocity = {0, 1, 0};
    s.steps(1);
    expectNear(rb->transform().position(), {10 + kDt, 5 - 2 * kDt, 0}, 1e-5f);
    expectNear(rb->velocity, {0, -2, 0}, 1e-6f);
    expectNear(rb->angularVelocity, {0, 1, 0}, 1e-5f);
    // One step at 1 rad/s turns 0.02 rad, about 1.15 degrees.
    EXPECT_NEAR(rb->transform().eulerAngles().y, kDt / kDegToRad, 1e-2f);
}

struct ExplosionCase {
    float x;      // centre of a unit cube on the x axis
    float speed;  // after 100 N*s with radius 10: 100 * (1 - nearest distance / 10)
};

TEST(PhysicsForces, ExplosionFallsOffLinearlyWithTheDistanceToTheNearestPoint) {
    // The nearest face is half a metre closer than the centre: x = 2 gives 100 * (1 - 1.5 / 10) =
    // 85. At 0.5 the explosion lies on the face itself, so the direction has to come from the
    // centre. At 12 the factor would be negative and must stop at zero, not pull.
    const ExplosionCase cases[] = {
        {0.5f, 100}, {2, 85}, {4, 65}, {6, 45}, {8, 25}, {10.5f, 0}, {12, 0}, {-4, 65},
    };
    Space s;
    std::vector<Rigidbody*> bodies;
    // The pieces share one world, and 20 m between them along z keeps them from hitting each other
    // as they fly off along x.
    for (const ExplosionCase& c : cases) bodies.push_back(s.cube("piece", {c.x, 0, 20.f * bodies.size()}));
    s.steps(1);
    for (size_t i = 0; i < bodies.size(); ++i)
        bodies[i]->addExplosionForce(100, {0, 0, 20.f * i}, 10, 0, ForceMode::Impulse);
    s.steps(1);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(cases[i].x);
        float sign = cases[i].x < 0 ? -1.f : 1.f;
        expectNear(bodies[i]->velocity, {sign * cases[i].speed, 0, 0}, 1e-3f);
    }
}

TEST(PhysicsForces, ExplosionUpwardsModifierLifts) {
    Space s;
    Rigidbody* flat = s.cube("flat", {4, 0, 0});
    Rigidbody* lifted = s.cube("lifted", {4, 0, 20});
    s.steps(1);
    flat->addExplosionForce(100, {0, 0, 0}, 10, 0, ForceMode::Impulse);
    lifted->addExplosionForce(100, {0, 0, 20}, 10, 2, ForceMode::Impulse);
    s.steps(1);
    expectNear(flat->velocity, {65, 0, 0}, 1e-3f);
    // Pushed away from a point 2 m below the centre, with the same falloff.
    Vec3 dir = Vec3{4, 2, 0}.normalized();
    // The nearest distance is still measured from the real point, 3.5 m, which gives 65. Measured
    // from the lowered point it would be about 3.81 m and give about 62. The result is about
    // (58.1, 29.1, 0).
    expectNear(lifted->velocity, dir * 65, 1e-3f);
    // The force mode spreads it over the step like any force.
    Space t;
    Rigidbody* slow = t.cube("slow", {4, 0, 0});
    t.steps(1);
    slow->addExplosionForce(100, {0, 0, 0}, 10);
    t.steps(1);
    expectNear(slow->velocity, {65 * kDt, 0, 0}, 1e-4f);
}

}  // namespace
}  // namespace pf
