// Joints: holding, breaking, turning within limits, the life of the constraint as bodies come and go.
#include "platform/physics/joints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_manager.h"

namespace pf {
namespace {

// Hangs bodies on joints, loads them with weight, forces or torques, and checks what the joint
// allows, reports or breaks under. A joint's fields are normally set before the first step,
// because the step is what turns the component into a live constraint, which active() then shows.
// Without a connectedBody a joint holds its body to the world. Later tests switch bodies,
// colliders and joints off and on to see the constraint follow, some by counting objects in
// Bullet's own world, and the last one loads joints from a scene file.
constexpr float kDt = 0.02f;

struct BreakLog : Component {
    PF_COMPONENT(BreakLog)
  public:
    static void reflect(TypeBuilder<BreakLog>&) {}
    // One entry per call, so the size tells how often the object heard of a break and the value
    // which force was reported.
    std::vector<float> forces;
    void onJointBreak(float force) override { forces.push_back(force); }
};

struct ContactCount : Component {
    PF_COMPONENT(ContactCount)
  public:
    static void reflect(TypeBuilder<ContactCount>&) {}
    int contacts = 0;
    // Enter and stay are counted alike. A pair already touching when a test clears the counter
    // need not enter again, and stay still shows the contact.
    void onCollisionEnter(const Collision&) override { ++contacts; }
    void onCollisionStay(const Collision&) override { ++contacts; }
};

struct Rig {
    World w{11};
    Rig() {
        registerPhysicsComponents();
        // The test's own components are registered too, before a test can add them to an object.
        registerComponent<BreakLog>();
        registerComponent<ContactCount>();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) w.frame(kDt);
    }
    // Gravity stays on, so a body falls as soon as its joint lets go, and the tests read its
    // height to tell held from released. Tests that need a weightless body switch gravity off
    // themselves.
    Rigidbody* box(const char* name, Vec3 at, Vec3 size = {1, 1, 1}, float mass = 1) {
        Object* o = w.createObject(name);
        o->transform().setPosition(at);
        o->addComponent<BoxCollider>()->size = size;
        auto* rb = o->addComponent<Rigidbody>();
        rb->mass = mass;
        rb->angularDrag = 0;
        return rb;
    }
    void ground() {
        Object* g = w.createObject("ground");
        // The slab is 1 m thick, so its top lies at y = 0. It has no Rigidbody and does not move.
        g->transform().setPosition({0, -0.5f, 0});
        g->addComponent<BoxCollider>()->size = {40, 1, 40};
    }
};

float dist(Vec3 a, Vec3 b) {
    return (a - b).length();
}

TEST(PhysicsJoints, AFixedJointToTheWorldHoldsTheBodyAndReadsItsWeight) {
    Rig r;
    Rigidbody* rb = r.box("shelf", {0, 5, 0}, {1, 1, 1}, 3);
    auto* j = rb->object().addComponent<FixedJoint>();
    EXPECT_FALSE(j->active());  // no step yet: the bodies are not in the simulation
    r.steps(100);
    EXPECT_TRUE(j->active());
    EXPECT_LT(dist(rb->transform().position(), {0, 5, 0}), 0.01f);
    // The joint pushes up with what gravity pulls down: 3 * 9.81 = 29.43 N on +y. The torque stays
    // near zero because the weight passes through the anchor.
    EXPECT_NEAR(j->currentForce().y, 3 * 9.81f, 0.3f);
    EXPECT_LT(j->currentTorque().length(), 0.1f);
}

struct BreakCase {
    const char* name;
    float breakForce, breakTorque;
    Vec3 anchor;  // local; 2 m off the centre makes the weight a torque of 2 * 9.81 N*m about the anchor
    bool breaks;
};

TEST(PhysicsJoints, AFixedJointBreaksAboveItsForceOrTorqueAndTheBodyFalls) {
    // At 1 kg the weight is 9.81 N, between the force limits of 5 and 20, and the torque 19.62 N*m
    // lies between 10 and 30. The 1e9 takes the other limit out of play, so each case tests one
    // cause.
    const BreakCase cases[] = {
        {"holds", 20, 1e9f, {}, false},
        {"too heavy", 5, 1e9f, {}, true},
        {"holds the torque", 1e9f, 30, {2, 0, 0}, false},
        {"torque too high", 1e9f, 10, {2, 0, 0}, true},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        Rigidbody* rb = r.box("piece", {0, 5, 0});
        auto* j = rb->object().addComponent<FixedJoint>();
        j->breakForce = c.breakForce;
        j->breakTorque = c.breakTorque;
        j->anchor = c.anchor;
        auto* logA = rb->object().addComponent<BreakLog>();
        auto* logB = rb->object().addComponent<BreakLog>();
        logB->setEnabled(false);  // disabled components hear it too
        r.steps(1);
        r.steps(1);
        // A broken joint is removed from its object. The pointer j may be dead from here on, so
        // the object is asked instead.
        EXPECT_EQ(rb->object().getComponent<FixedJoint>() == nullptr, c.breaks);
        r.steps(50);
        ASSERT_EQ(logA->forces.size(), c.breaks ? 1u : 0u);
        ASSERT_EQ(logB->forces.size(), logA->forces.size());
        if (c.breaks) {
            // When the torque breaks the joint, breakForce is 1e9 and no use as a lower bound. The
            // bound then falls to 5, which the weight of 9.81 N exceeds.
            EXPECT_GT(logA->forces[0], std::min(c.breakForce, 5.f));
            EXPECT_LT(rb->transform().position().y, 2);
        } else {
            EXPECT_NEAR(rb->transform().position().y, 5, 0.02f);
        }
    }
}

TEST(PhysicsJoints, AForceAboveTheLimitBreaksAHoldingJointOnce) {
    Rig r;
    Rigidbody* rb = r.box("piece", {0, 5, 0});
    auto* j = rb->object().addComponent<FixedJoint>();
    // About fifty times the weight, so the first 20 steps cannot break the joint and the later
    // impulse is the sole cause.
    j->breakForce = 500;
    auto* log = rb->object().addComponent<BreakLog>();
    r.steps(20);
    ASSERT_TRUE(log->forces.empty());
    rb->addForce({0, 0, 30}, ForceMode::Impulse);  // 30 N*s in 0.02 s is about 1500 N
    r.steps(1);
    ASSERT_EQ(log->forces.size(), 1u);
    EXPECT_GT(log->forces[0], 500);
    EXPECT_EQ(rb->object().getComponent<FixedJoint>(), nullptr);
    // Further steps show that the break is not reported again. The fall over them is about 0.8 m,
    // enough to pass the height check.
    r.steps(20);
    EXPECT_EQ(log->forces.size(), 1u);
    EXPECT_LT(rb->transform().position().y, 4.5f);
}

TEST(PhysicsJoints, AFixedJointBetweenTwoBodiesCarriesTheOther) {
    Rig r;
    Rigidbody* carrier = r.box("carrier", {0, 5, 0});
    carrier->isKinematic = true;
    Rigidbody* load = r.box("load", {0, 3.5f, 0});
    auto* j = load->object().addComponent<FixedJoint>();
    j->connectedBody = carrier;
    // The joint must exist before the carrier moves, as it keeps the offset found when it is made:
    // 3.5 - 5 = -1.5 m.
    r.steps(1);
    for (int i = 0; i < 100; ++i) {
        // 0.02 m per step is 1 m/s. The first pass leaves the carrier in place, so the move starts
        // without a jump.
        carrier->transform().setPosition({i * 0.02f, 5, 0});
        r.steps(1);
    }
    Vec3 offset = load->transform().position() - carrier->transform().position();
    EXPECT_LT(dist(offset, {0, -1.5f, 0}), 0.05f);
}

// A door 1 m wide hung on a vertical hinge at its left edge.
struct Door {
    Rigidbody* rb;
    HingeJoint* hinge;
    // The centre is at x = 0.5 and the anchor half a metre to its left, so the hinge line passes
    // through world (0, 2, 0). The limits go in as given, even in the wrong order. The caller must
    // run a step before pushing, so that the hinge is live.
    Door(Rig& r, bool limits, float min, float max) {
        rb = r.box("door", {0.5f, 2, 0}, {1, 2, 0.1f}, 10);
        rb->useGravity = false;
        hinge = rb->object().addComponent<HingeJoint>();
        hinge->anchor = {-0.5f, 0, 0};
        hinge->axis = {0, 1, 0};
        hinge->useLimits = limits;
        hinge->limits.min = min;
        hinge->limits.max = max;
    }
    // A steady push on the free edge: positive turns about +y (forward toward right).
    void push(Rig& r, float newtons, int steps) {
        for (int i = 0; i < steps; ++i) {
            // Edge and direction are read anew before each step, so the push stays square to the
            // door as it turns. At rest the edge is 1 m from the hinge along +x and the force
            // points to -z, which makes a torque about +y.
            Vec3 edge = rb->transform().transformPoint({0.5f, 0, 0});
            Vec3 out = rb->transform().forward();
            rb->addForceAtPosition(out * -newtons, edge);
            r.steps(1);
        }
    }
};

TEST(PhysicsJoints, AHingeTurnsAboutItsAxisThroughTheAnchor) {
    Rig r;
    Door d(r, false, 0, 0);
    r.steps(1);
    d.push(r, 40, 60);
    float yaw = d.rb->transform().eulerAngles().y;
    EXPECT_GT(yaw, 20);
    // The joint's own reading is held against the yaw of the pose, so a wrong sign or zero point
    // in angle() would show.
    EXPECT_NEAR(d.hinge->angle(), yaw, 0.5f);
    // The hinge line stays put and the door stays upright.
    EXPECT_LT(dist(d.rb->transform().transformPoint({-0.5f, 0, 0}), {0, 2, 0}), 0.01f);
    EXPECT_LT(angle(d.rb->transform().up(), Vec3::up()), 0.5f);
}

struct HingeLimitCase {
    float push;  // N on the free edge
    float expect;
};

TEST(PhysicsJoints, HingeLimitsStopTheTurn) {
    // The two limits differ in size, so a door that stops at the wrong one, or with the sign
    // turned, fails.
    const HingeLimitCase cases[] = {{60, 30}, {-60, -10}};
    for (const HingeLimitCase& c : cases) {
        SCOPED_TRACE(c.push);
        Rig r;
        Door d(r, true, 30, -10);  // given the wrong way round: still -10..30
        r.steps(1);
        // Three seconds of pushing bring the door to its stop and keep it pressed there. The 2
        // degrees of tolerance leave room for the stop to give a little.
        d.push(r, c.push, 150);
        EXPECT_NEAR(d.hinge->angle(), c.expect, 2);
        float yaw = d.rb->transform().eulerAngles().y;
        // The yaw may come back as 350 for a turn of -10, so values above 180 are brought below
        // zero first.
        EXPECT_NEAR(yaw > 180 ? yaw - 360 : yaw, c.expect, 2);
    }
    // Without limits the same push swings it far past them.
    Rig r;
    Door d(r, false, 30, -10);
    r.steps(1);
    d.push(r, 60, 150);
    // The sign is dropped because a door pushed freely for three seconds may have gone past half a
    // turn.
    EXPECT_GT(std::fabs(d.hinge->angle()), 60);
}

struct SwingAxisCase {
    const char* name;
    Vec3 swingAxis;
};

TEST(PhysicsJoints, CharacterJointTwistStaysWithinItsLimitsWhateverTheSwingAxis) {
    // A zero swing axis, or one parallel to the twist axis, gives a zero cross product and no
    // usable joint frame. Normalizing that would spread NaN into the pose, so the joint must find
    // another axis by itself.
    const SwingAxisCase cases[] = {
        {"forward", {0, 0, 1}}, {"zero", {0, 0, 0}}, {"parallel to the twist axis", {0, 3, 0}}};
    for (const SwingAxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (float torque : {4.f, -4.f}) {
            SCOPED_TRACE(torque);
            Rig r;
            Rigidbody* rb = r.box("head", {0, 2, 0});
            rb->useGravity = false;
            auto* j = rb->object().addComponent<CharacterJoint>();  // connected to nothing: the world
            j->axis = {0, 1, 0};
            j->swingAxis = c.swingAxis;
            // The limits are unequal on purpose: +4 N*m must end at 45 and -4 at -20, so swapped
            // or mirrored limits cannot pass.
            j->lowTwistLimit = -20;
            j->highTwistLimit = 45;
            r.steps(1);
            for (int i = 0; i < 150; ++i) {
                rb->addTorque({0, torque, 0});
                r.steps(1);
            }
            Vec3 p = rb->transform().position();
            // Finiteness comes first and ends the test on failure, since the checks below mean
            // nothing for a NaN pose.
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            EXPECT_LT(dist(p, {0, 2, 0}), 0.01f);
            float yaw = rb->transform().eulerAngles().y;
            EXPECT_NEAR(yaw > 180 ? yaw - 360 : yaw, torque > 0 ? 45 : -20, 2);
        }
    }
}

TEST(PhysicsJoints, CharacterJointSwingStopsAtItsLimit) {
    // Zero must lock the swing, not leave it unlimited.
    for (float limit : {0.f, 25.f}) {
        SCOPED_TRACE(limit);
        Rig r;
        // A limb hanging from a shoulder at its top, twist along the limb.
        Rigidbody* rb = r.box("arm", {0, 4, 0}, {0.2f, 1, 0.2f});
        auto* j = rb->object().addComponent<CharacterJoint>();
        j->anchor = {0, 0.5f, 0};
        j->axis = {0, -1, 0};
        j->swingAxis = {0, 0, 1};
        j->swing1Limit = limit;
        j->swing2Limit = limit;
        r.steps(1);
        for (int i = 0; i < 100; ++i) {
            // With 30 N sideways against a weight of 9.81 N a free arm would settle near 72
            // degrees, well past 25, so it is the limit that stops it.
            rb->addForce({30, 0, 0});
            r.steps(1);
        }
        float swing = angle(rb->transform().up(), Vec3::up());
        EXPECT_NEAR(swing, limit, 2.5f);
        // The top of the arm started at 4 + 0.5 = 4.5 m, and the shoulder must stay there while
        // the arm leans.
        EXPECT_LT(dist(rb->transform().transformPoint({0, 0.5f, 0}), {0, 4.5f, 0}), 0.02f);
    }
}

struct MotionCase {
    const char* name;
    ConfigurableJointMotion y;
    float linearLimit;
    float drop;  // how far the body hangs below where it was made, m
};

TEST(PhysicsJoints, ConfigurableJointLinearMotionIsLockedLimitedOrFree) {
    // In free fall the speed grows by 9.81 * 0.02 per step and moves the body in that same step,
    // so the drops add up as 1 + 2 + ... + 51 = 1326, about 5.2 m in all. The 51 are the first
    // step and the 50 after the kick.
    const MotionCase cases[] = {
        {"locked", ConfigurableJointMotion::Locked, 0, 0},
        {"limited", ConfigurableJointMotion::Limited, 0.5f, 0.5f},
        {"free", ConfigurableJointMotion::Free, 0, 9.81f * kDt * kDt * 51 * 52 / 2},  // 51 steps of free fall
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        Rigidbody* rb = r.box("pelvis", {0, 10, 0});
        auto* j = rb->object().addComponent<ConfigurableJoint>();
        j->xMotion = ConfigurableJointMotion::Locked;
        j->yMotion = c.y;
        j->zMotion = ConfigurableJointMotion::Locked;
        j->linearLimit = c.linearLimit;
        r.steps(1);
        // Unlocked, this kick would carry the body about 3 m along x and 2 m along z in 50 steps,
        // so the checks near zero prove both locks.
        rb->addForce({3, 0, 2}, ForceMode::VelocityChange);
        r.steps(50);
        Vec3 p = rb->transform().position();
        EXPECT_NEAR(10 - p.y, c.drop, 0.1f);
        EXPECT_NEAR(p.x, 0, 0.01f);
        EXPECT_NEAR(p.z, 0, 0.01f);
    }
}

TEST(PhysicsJoints, ConfigurableJointWithLockedLinearMotionLetsTheBodyTurnAndDragsTheConnectedOne) {
    Rig r;
    r.ground();
    // The person's own body follows the pelvis: joint on the pelvis, connected to the person.
    Rigidbody* person = r.box("person", {0, 3, 0}, {0.5f, 0.5f, 0.5f});
    Rigidbody* pelvis = r.box("pelvis", {0, 2, 0}, {0.4f, 0.3f, 0.3f});
    auto* j = pelvis->object().addComponent<ConfigurableJoint>();
    j->connectedBody = person;
    j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
    r.steps(1);
    // Only the pelvis is pushed, so any way the person makes along x comes through the joint.
    pelvis->addForce({6, 0, 0}, ForceMode::VelocityChange);
    pelvis->addTorque({0, 5, 0}, ForceMode::VelocityChange);
    r.steps(100);
    // The anchor (the pelvis centre) stays where the person's body holds it.
    Vec3 held = person->transform().transformPoint({0, -1, 0});
    EXPECT_LT(dist(held, pelvis->transform().position()), 0.05f);
    EXPECT_GT(person->transform().position().x, 0.5f);
    // The angular motions are left at their default, which lets the pelvis turn apart from the
    // person.
    EXPECT_GT(angle(pelvis->transform().forward(), person->transform().forward()), 5);
}

TEST(PhysicsJoints, TheConstraintComesAndGoesWithTheBodies) {
    Rig r;
    Rigidbody* anchorBody = r.box("post", {0, 6, 0});
    anchorBody->isKinematic = true;
    Object* lamp = r.w.createObject("lamp");
    lamp->transform().setPosition({0, 5, 0});
    lamp->addComponent<SphereCollider>()->radius = 0.3f;
    auto* j = lamp->addComponent<FixedJoint>();
    j->connectedBody = anchorBody;
    {
        // The capture ends with this block, so the message belongs to the time when the lamp had a
        // joint but no Rigidbody.
        LogCapture log;
        r.steps(2);
        EXPECT_FALSE(j->active());
        EXPECT_TRUE(log.contains("needs a Rigidbody"));
    }
    auto* rb = lamp->addComponent<Rigidbody>();
    r.steps(20);
    EXPECT_TRUE(j->active());
    EXPECT_NEAR(lamp->transform().position().y, 5, 0.01f);

    // A collider added to a jointed body rebuilds the body; the joint holds the same pose.
    Object* shade = r.w.createObject("shade", &lamp->transform());
    shade->transform().setLocalPosition({0, -0.4f, 0});
    shade->addComponent<BoxCollider>()->size = {0.6f, 0.2f, 0.6f};
    r.steps(20);
    EXPECT_TRUE(j->active());
    EXPECT_LT(dist(lamp->transform().position(), {0, 5, 0}), 0.01f);

    // The connected body switched off: the lamp falls; back on: held again.
    anchorBody->object().setActive(false);
    r.steps(1);
    EXPECT_FALSE(j->active());
    r.steps(10);
    EXPECT_LT(lamp->transform().position().y, 4.95f);
    // The lamp is put back and stopped before the post returns. Otherwise it would come back lower
    // and still falling at about 2 m/s, and could not be checked against the same pose.
    lamp->transform().setPosition({0, 5, 0});
    rb->velocity = {};
    anchorBody->object().setActive(true);
    r.steps(20);
    EXPECT_TRUE(j->active());
    EXPECT_LT(dist(lamp->transform().position(), {0, 5, 0}), 0.01f);

    // The joint switched off lets go.
    j->setEnabled(false);
    r.steps(10);
    EXPECT_FALSE(j->active());
    EXPECT_LT(lamp->transform().position().y, 4.95f);
    j->setEnabled(true);
    lamp->transform().setPosition({0, 5, 0});
    rb->velocity = {};
    r.steps(10);
    EXPECT_TRUE(j->active());

    // The connected body destroyed: the joint lets go for good and does not join the world instead.
    r.w.destroy(&anchorBody->object());
    // Thirty steps of free fall take the lamp about 1.8 m down, below 4. Had the joint taken the
    // lost body for none at all, the world would hold the lamp at 5.
    r.steps(30);
    EXPECT_FALSE(j->active());
    EXPECT_LT(lamp->transform().position().y, 4);
    // Its own body removed: nothing to hold, nothing breaks.
    r.w.destroy(rb);
    LogCapture log;
    r.steps(2);
    EXPECT_FALSE(j->active());
    // Two steps ran without a body, yet the message comes once, not once per step.
    EXPECT_EQ(log.count("needs a Rigidbody"), 1);
}

TEST(PhysicsJoints, JoinedBodiesCollideOnlyWhenTheJointAllowsIt) {
    for (bool enable : {false, true}) {
        SCOPED_TRACE(enable);
        Rig r;
        Rigidbody* a = r.box("a", {0, 5, 0});
        a->isKinematic = true;
        // The centres are 0.6 m apart and the cubes 1 m high, so they overlap by 0.4 m and would
        // touch from the start if nothing held the contact back.
        Rigidbody* b = r.box("b", {0, 5.6f, 0});  // overlapping a
        auto* count = b->object().addComponent<ContactCount>();
        auto* j = b->object().addComponent<HingeJoint>();
        j->connectedBody = a;
        j->enableCollision = enable;
        r.steps(10);
        EXPECT_EQ(count->contacts > 0, enable);
        // Switched the other way while held: the pair follows from the next step.
        j->enableCollision = !enable;
        r.steps(1);
        // Cleared after the step that takes up the new setting, so that only contacts made under
        // it are counted.
        count->contacts = 0;
        r.steps(10);
        EXPECT_EQ(count->contacts > 0, !enable);
        EXPECT_TRUE(j->active());
    }
}

TEST(PhysicsJoints, KinematicBodiesOnBothSidesStayFinite) {
    Rig r;
    Rigidbody* a = r.box("upper", {0, 3, 0});
    Rigidbody* b = r.box("lower", {0, 2, 0});
    // Two bodies that cannot be moved both have an inverse mass of zero, and a solver that divides
    // by the sum would produce NaN. The zero swing axis adds a second possible source.
    a->isKinematic = b->isKinematic = true;
    auto* j = b->object().addComponent<CharacterJoint>();
    j->connectedBody = a;
    j->swingAxis = {};
    r.steps(10);
    // Changed while the joint exists: the lower body now has weight and must hang from the upper
    // one, which stays kinematic.
    b->isKinematic = false;  // the rag goes limp
    r.steps(50);
    Vec3 p = b->transform().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LT(dist(b->transform().transformPoint({}), {0, 2, 0}), 0.05f);
}

// A switched-off rig (kinematic limbs, colliders disabled, character joints) leaves Bullet's world: its
// bodies and joints cost the step nothing, and it comes back holding together when switched on.
TEST(PhysicsJoints, ASwitchedOffRigStaysOutOfTheSimulationUntilSwitchedOn) {
    Rig r;
    r.ground();
    Object* root = r.w.createObject("rig");
    root->transform().setPosition({0, 3, 0});
    std::vector<Rigidbody*> limbs;
    std::vector<Collider*> colliders;
    std::vector<CharacterJoint*> joints;
    for (int i = 0; i < 3; ++i) {
        Object* o = r.w.createObject("limb", &root->transform());
        // The limbs sit 0.5 m apart, so the anchor 0.25 m above one centre is the point 0.25 m
        // below the centre above it. The check near the end uses both sides of that.
        o->transform().setLocalPosition({0, -0.5f * static_cast<float>(i), 0});
        auto* box = o->addComponent<BoxCollider>();
        box->size = {0.2f, 0.4f, 0.2f};
        // A disabled collider and a kinematic body together make the limb switched off. The test
        // later changes both and expects the limb back in the world.
        box->setEnabled(false);
        colliders.push_back(box);
        auto* rb = o->addComponent<Rigidbody>();
        rb->isKinematic = true;
        limbs.push_back(rb);
        // The top limb has no joint, so three limbs make two constraints.
        if (i > 0) {
            auto* j = o->addComponent<CharacterJoint>();
            j->connectedBody = limbs[static_cast<size_t>(i) - 1];
            j->anchor = {0, 0.25f, 0};
            joints.push_back(j);
        }
    }
    btDiscreteDynamicsWorld& dyn = PhysicsWorld::of(r.w)->impl().dyn;
    // Used before the rig is switched on and again after it is switched off, so bodies or
    // constraints left behind by the active phase would show in the counts.
    auto off = [&] {
        r.steps(3);
        EXPECT_EQ(dyn.getNumCollisionObjects(), 1) << "the ground only";
        EXPECT_EQ(dyn.getNumConstraints(), 0);
        for (auto* j : joints) EXPECT_FALSE(j->active());
    };
    off();
    // The rig moves with its root while switched off, and is switched on there.
    root->transform().setPosition({1, 3, 0});
    r.steps(1);
    // Bullet is not told of a switched-off limb's moves, yet its centre follows them.
    EXPECT_LT(dist(limbs[2]->worldCenterOfMass(), {1, 2, 0}), 1e-4f);
    for (auto* c : colliders) c->setEnabled(true);
    limbs[0]->isKinematic = false;
    limbs[1]->isKinematic = false;
    limbs[2]->isKinematic = false;
    r.steps(1);
    // The ground and three limbs.
    EXPECT_EQ(dyn.getNumCollisionObjects(), 4);
    EXPECT_EQ(dyn.getNumConstraints(), 2);
    for (auto* j : joints) EXPECT_TRUE(j->active());
    r.steps(100);
    // Fallen to the ground, each limb still held at its anchor by the one above.
    EXPECT_LT(limbs[0]->transform().position().y, 1);
    for (size_t i = 1; i < limbs.size(); ++i)
        EXPECT_LT(dist(limbs[i]->transform().transformPoint({0, 0.25f, 0}),
                       limbs[i - 1]->transform().transformPoint({0, -0.25f, 0})),
                  0.05f);
    // Switched off again where it lies.
    for (auto* c : colliders) c->setEnabled(false);
    for (auto* rb : limbs) rb->isKinematic = true;
    off();
}

// Moves of a switched-off limb's root are not passed on; once the limb is simulated they are again.
TEST(PhysicsJoints, ASwitchedOffLimbTurnedDynamicFollowsItsRootsLaterMoves) {
    Rig r;
    Object* root = r.w.createObject("rig");
    Object* limb = r.w.createObject("limb", &root->transform());
    limb->transform().setLocalPosition({0, 1, 0});
    auto* rb = limb->addComponent<Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
    // Two moves with a step after each, so the limb has a history of moves that were not passed on
    // when it turns dynamic.
    for (float x : {1.f, 2.f}) {
        root->transform().setPosition({x, 0, 0});
        r.steps(1);
    }
    // This alone brings the limb into the simulation, as it has no collider to enable. Gravity is
    // off, so its height stays at 1.
    rb->isKinematic = false;
    r.steps(1);
    ASSERT_TRUE(PhysicsWorld::of(r.w)->impl().live.size() == 1) << "the limb is simulated";
    root->transform().setPosition({5, 0, 0});
    r.steps(1);
    // The transform and the centre of mass are both checked, since a move that reached just one of
    // them would leave the two apart.
    EXPECT_LT(dist(limb->transform().position(), {5, 1, 0}), 1e-3f);
    EXPECT_LT(dist(rb->worldCenterOfMass(), {5, 1, 0}), 1e-3f);
}

TEST(PhysicsJoints, NonFiniteJointValuesAreReportedAndHoldNothing) {
    Rig r;
    Rigidbody* rb = r.box("gate", {0, 5, 0});
    auto* j = rb->object().addComponent<HingeJoint>();
    j->axis = {NAN, 0, 0};
    {
        LogCapture log;
        r.steps(5);
        EXPECT_TRUE(log.contains(LogLevel::Error, "axis"));
        EXPECT_TRUE(log.contains("gate"));
        // Five steps with the bad axis give one message, not five.
        EXPECT_EQ(log.count("axis"), 1);
    }
    EXPECT_FALSE(j->active());
    EXPECT_LT(rb->transform().position().y, 5);
    // A corrected axis must bring the joint to life without adding it again. The gate is put back
    // and stopped first, so it can be checked at its old height.
    j->axis = {0, 1, 0};
    rb->transform().setPosition({0, 5, 0});
    rb->velocity = {};
    r.steps(20);
    EXPECT_TRUE(j->active());
    EXPECT_NEAR(rb->transform().position().y, 5, 0.01f);
}

TEST(PhysicsJoints, JointsLoadFromASceneFile) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time from sharing a file.
    fs::path file = fs::temp_directory_path() / ("pf_joints_scene_" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the scene is loaded.
    std::ofstream(file) << R"({"format": "citygame-scene", "name": "Rig", "objects": [
      {"id": 1, "name": "torso", "position": [0, 3, 0], "components": [
        {"type": "BoxCollider"}, {"type": "Rigidbody", "fields": {"isKinematic": true}}]},
      {"id": 2, "name": "arm", "position": [0, 2, 0], "components": [
        {"type": "BoxCollider", "fields": {"size": [0.2, 1, 0.2]}},
        {"type": "Rigidbody"},
        {"type": "CharacterJoint", "fields": {"connectedBody": {"ref": 1, "component": "Rigidbody"},
          "anchor": [0, 0.5, 0], "axis": [0, -1, 0], "swingAxis": [0, 0, 0], "lowTwistLimit": 25,
          "highTwistLimit": 25, "swing1Limit": 30}}]},
      {"id": 3, "name": "door", "position": [5, 2, 0], "components": [
        {"type": "BoxCollider"}, {"type": "Rigidbody"},
        {"type": "HingeJoint", "fields": {"axis": [0, 1, 0], "useLimits": true,
          "limits": {"min": -10, "max": 30}, "breakForce": 1000}}]},
      {"id": 4, "name": "pelvis", "position": [-5, 2, 0], "components": [
        {"type": "BoxCollider"}, {"type": "Rigidbody"},
        {"type": "ConfigurableJoint", "fields": {"xMotion": "locked", "yMotion": "limited",
          "zMotion": "locked", "linearLimit": 0.25, "angularXMotion": "free"}}]}
    ]})";
    Rig r;
    SceneManager& scenes = SceneManager::install(r.w);
    ASSERT_EQ(scenes.loadNow(file.string()), std::nullopt);
    fs::remove(file);
    auto* arm = r.w.find("arm")->getComponent<CharacterJoint>();
    ASSERT_TRUE(arm);
    // The reference by id must end up at the torso's own Rigidbody component.
    EXPECT_EQ(arm->connectedBody.get(), r.w.find("torso")->getComponent<Rigidbody>());
    EXPECT_EQ(arm->swingAxis, Vec3{});
    EXPECT_EQ(arm->lowTwistLimit, 25);
    EXPECT_EQ(arm->swing2Limit, 40);  // left at the joint's default
    auto* door = r.w.find("door")->getComponent<HingeJoint>();
    ASSERT_TRUE(door);
    EXPECT_TRUE(door->useLimits);
    EXPECT_EQ(door->limits.min, -10);
    EXPECT_EQ(door->limits.max, 30);
    EXPECT_EQ(door->breakForce, 1000);
    auto* pelvis = r.w.find("pelvis")->getComponent<ConfigurableJoint>();
    ASSERT_TRUE(pelvis);
    EXPECT_EQ(pelvis->yMotion, ConfigurableJointMotion::Limited);
    // Not given in the file, so this is the default.
    EXPECT_EQ(pelvis->angularYMotion, ConfigurableJointMotion::Free);

    r.steps(60);
    EXPECT_TRUE(arm->active() && door->active() && pelvis->active());
    // The arm's twist limits are both 25, so it may turn to that angle, but about an axis through
    // its own centre, which stays where it is.
    EXPECT_LT(dist(r.w.find("arm")->transform().position(), {0, 2, 0}), 0.02f);
    EXPECT_LT(dist(r.w.find("door")->transform().position(), {5, 2, 0}), 0.01f);
    // Gravity takes the pelvis down by its linear limit: 2 - 0.25 = 1.75.
    EXPECT_NEAR(r.w.find("pelvis")->transform().position().y, 1.75f, 0.03f);
}

}  // namespace
}  // namespace pf
