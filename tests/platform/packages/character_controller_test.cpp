// The character controller on small fixture scenes: a capsule 2 m tall with a 0.5 m radius whose feet sit
// at its object's position, moved each frame by a walker that answers "SuperUpdate". Frames of 1/60 s.
#include "platform/packages/character_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/packages/moving_ground.h"
#include "platform/packages/registration.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

constexpr float kDt = 1.f / 60;
constexpr float kRadius = 0.5f;

// Moves its object at a set velocity when the controller asks, and remembers where it was asked.
class Walker : public Component {
    PF_COMPONENT(Walker)
  public:
    Vec3 velocity;  // m/s
    std::vector<Vec3> askedAt;
    static void reflect(TypeBuilder<Walker>& t) { t.PF_OP(SuperUpdate); }
    void SuperUpdate() {
        askedAt.push_back(transform().position());
        transform().setPosition(transform().position() + velocity * world().time().deltaTime);
    }
};

struct Scene {
    World w{7};
    Scene() {
        registerPhysicsComponents();
        registerPackageComponents();
        registerComponent<Walker>();
        PhysicsWorld::install(w);
    }
    // A static box; `top` is the world y of its upper face before any tilt.
    Object* box(const char* name, Vec3 center, Vec3 size, Quat rotation = {}) {
        Object* o = w.createObject(name);
        o->transform().setPosition(center);
        o->transform().setRotation(rotation);
        o->addComponent<BoxCollider>()->size = size;
        return o;
    }
    Object* floor() { return box("floor", {0, -0.5f, 0}, {100, 1, 100}); }
    struct Hero {
        Object* o;
        CharacterController* cc;
        Walker* walker;
        Vec3 pos() const { return o->transform().position(); }
    };
    Hero hero(Vec3 feet, bool capsule = true) {
        Object* o = w.createObject("hero");
        o->transform().setPosition(feet);
        if (capsule) {
            auto* cap = o->addComponent<CapsuleCollider>();
            cap->radius = kRadius;
            cap->height = 2;
            cap->center = {0, 1, 0};
        }
        auto* cc = o->addComponent<CharacterController>();
        auto* walker = o->addComponent<Walker>();
        return {o, cc, walker};
    }
    void run(float seconds) {
        int frames = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < frames; ++i) w.frame(kDt);
    }
};

// ---- ground ----

TEST(CharacterController, StaysGroundedAndClampedWalkingOnAPlane) {
    Scene s;
    s.floor();
    auto h = s.hero({0, 0.3f, 0});
    s.run(kDt);
    EXPECT_NEAR(h.pos().y, 0, 1e-3f) << "clamped down from 0.3 m";
    h.walker->velocity = {3, 0, 2};
    for (int i = 0; i < 120; ++i) {
        s.w.frame(kDt);
        ASSERT_NEAR(h.pos().y, 0, 1e-3f) << "frame " << i;
        ASSERT_TRUE(h.cc->IsGrounded(0.01f)) << "frame " << i;
    }
    EXPECT_NEAR(h.pos().x, 6, 0.01f);
    EXPECT_NEAR(h.pos().z, 4, 0.01f);
    Vec3 n;
    EXPECT_TRUE(h.cc->IsGrounded(0.01f, n));
    EXPECT_NEAR(angle(n, Vec3::up()), 0, 0.5f);
}

// Walking down a walkable ramp faster than anything would fall keeps the feet on it.
TEST(CharacterController, StaysOnAWalkableRampWalkingDownIt) {
    Scene s;
    const float deg = 30;
    float a = radians(deg);
    Vec3 normal{0, std::cos(a), -std::sin(a)};
    s.box("ramp", {0, 0, 0}, {40, 1, 40}, Quat::euler(-deg, 0, 0));
    Vec3 sphere = normal * (0.5f + kRadius);  // resting on the ramp's surface above the origin
    auto h = s.hero(sphere - Vec3::up() * kRadius);
    h.walker->velocity = {0, 0, -4};
    for (int i = 0; i < 60; ++i) {
        s.w.frame(kDt);
        ASSERT_TRUE(h.cc->IsGrounded(0.01f)) << "frame " << i;
    }
    // The feet sphere's centre is one radius off the ramp's surface.
    Vec3 centre = h.pos() + Vec3::up() * kRadius;
    EXPECT_NEAR(dot(centre, normal), 0.5f + kRadius, 0.01f);
    EXPECT_NEAR(h.pos().z, sphere.z - 4, 0.02f);
}

// Clamping takes ground within groundedDistance only, and only while switched on; IsGrounded measures from
// the feet sphere down to where it would rest.
TEST(CharacterController, ClampsOnlyNearGroundAndWhenSwitchedOn) {
    struct Case {
        const char* name;
        float startY;
        bool clamp;
        float expectedY;
    };
    const Case cases[] = {
        {"near, clamping", 0.3f, true, 0},
        {"near, not clamping", 0.3f, false, 0.3f},
        {"beyond groundedDistance", 2, true, 2},
    };
    for (const Case& c : cases) {
        Scene s;
        s.floor();
        auto h = s.hero({0, c.startY, 0});
        h.cc->clampToGround = c.clamp;
        s.run(0.5f);
        EXPECT_NEAR(h.pos().y, c.expectedY, 1e-3f) << c.name;
        ASSERT_TRUE(h.cc->ground()) << c.name;
        EXPECT_NEAR(h.cc->ground()->distance, c.expectedY, 1e-3f) << c.name;
        EXPECT_EQ(h.cc->IsGrounded(c.expectedY + 0.01f), true) << c.name;
        EXPECT_EQ(h.cc->IsGrounded(c.expectedY - 0.01f), false) << c.name;
    }
}

TEST(CharacterController, WithoutGroundBelowIsNotGroundedAndDoesNotMoveDown) {
    Scene s;
    s.box("far below", {0, -30, 0}, {10, 1, 10});  // beyond the probe's 15 m
    auto h = s.hero({0, 0, 0});
    s.run(0.2f);
    EXPECT_FALSE(h.cc->ground());
    Vec3 n{1, 1, 1};
    EXPECT_FALSE(h.cc->IsGrounded(100, n));
    EXPECT_EQ(n, Vec3::zero());
    EXPECT_NEAR(h.pos().y, 0, 1e-5f);
}

// ---- the message ----

TEST(CharacterController, SendsSuperUpdateOncePerFrameBeforeResolving) {
    Scene s;
    s.floor();
    s.box("wall", {0, 1, 2}, {10, 2, 1});  // its face at z = 1.5
    auto h = s.hero({0, 0, 0.9f});
    h.walker->velocity = {0, 0, 6};  // 0.1 m a frame: into the wall from the first frame
    LogCapture logs;
    s.run(10 * kDt);
    ASSERT_EQ(h.walker->askedAt.size(), 10u);
    // Each frame's move went into the wall and was taken back before the next frame's message.
    for (size_t i = 1; i < h.walker->askedAt.size(); ++i)
        EXPECT_LE(h.walker->askedAt[i].z, 1.5f - kRadius + 1e-3f) << "frame " << i;
    EXPECT_FALSE(logs.contains("receiver"));
}

TEST(CharacterController, WithoutACapsuleStillSendsTheMessageAndWarnsOnce) {
    Scene s;
    s.floor();
    LogCapture logs;
    auto h = s.hero({0, 0.3f, 0}, false);
    s.run(5 * kDt);
    EXPECT_EQ(h.walker->askedAt.size(), 5u);
    EXPECT_EQ(logs.count("has no capsule collider"), 1);
    EXPECT_FALSE(h.cc->IsGrounded(100));
    EXPECT_NEAR(h.pos().y, 0.3f, 1e-5f);
}

// ---- push-back ----

TEST(CharacterController, IsPushedBackOutOfWalls) {
    struct Case {
        const char* name;
        Vec3 velocity;
        float seconds;
    };
    const Case cases[] = {
        {"walking into the wall", {0, 0, 3}, 2},
        {"walking into it at a slant", {2, 0, 3}, 2},
    };
    for (const Case& c : cases) {
        Scene s;
        s.floor();
        s.box("wall", {0, 1.5f, 3}, {40, 3, 1});  // its face at z = 2.5
        auto h = s.hero({0, 0, 0});
        h.walker->velocity = c.velocity;
        s.run(c.seconds);
        EXPECT_NEAR(h.pos().z, 2.5f - kRadius, 0.01f) << c.name;
        EXPECT_NEAR(h.pos().y, 0, 0.01f) << c.name;
        EXPECT_NEAR(h.pos().x, c.velocity.x * c.seconds, 0.05f) << c.name << ": slides along the wall";
    }
}

TEST(CharacterController, StaysOutOfBothWallsOfACorner) {
    Scene s;
    s.floor();
    s.box("north", {0, 1.5f, 3}, {20, 3, 1});  // face at z = 2.5
    s.box("east", {3, 1.5f, 0}, {1, 3, 20});   // face at x = 2.5
    auto h = s.hero({0, 0, 0});
    h.walker->velocity = {3, 0, 3};
    s.run(2);
    EXPECT_NEAR(h.pos().x, 2.5f - kRadius, 0.01f);
    EXPECT_NEAR(h.pos().z, 2.5f - kRadius, 0.01f);
}

// A sphere whose centre has sunk into a collider leaves through the nearest face to a full radius beyond.
TEST(CharacterController, ASunkCentreLeavesThroughTheNearestFace) {
    Scene s;
    s.floor();
    // From z = 2 to 4 and y = -1 to 5: the hero's sphere centres sit 0.7 m behind its front face, farther
    // from every other face.
    s.box("block", {0, 2, 3}, {4, 6, 2});
    auto h = s.hero({0, 0, 2.7f});
    s.run(kDt);
    EXPECT_NEAR(h.pos().z, 2 - kRadius, 0.01f);
    EXPECT_NEAR(h.pos().y, 0, 0.01f);
}

// ---- slopes ----

// A ramp rising along +z from z = 2, walked into from the flat.
TEST(CharacterController, CannotWalkUpGroundSteeperThanTheSlopeLimit) {
    struct Case {
        const char* name;
        float rampDegrees;
        float slopeLimit;
        bool slopeLimiting;
        bool climbs;
    };
    const Case cases[] = {
        {"walkable ramp", 30, 45, true, true},
        {"steeper than the limit", 50, 45, true, false},
        {"steep, limit raised", 50, 60, true, true},
        {"steep, limiting off", 50, 45, false, true},
    };
    for (const Case& c : cases) {
        Scene s;
        s.floor();
        // A long thin box tilted about x, its lower edge near z = 2 on the floor.
        float a = radians(c.rampDegrees);
        Vec3 dir{0, std::sin(a), std::cos(a)};  // up the ramp
        Vec3 normal{0, std::cos(a), -std::sin(a)};
        Vec3 center = Vec3{0, 0, 2} + dir * 10 - normal * 0.5f;
        s.box("ramp", center, {20, 1, 20}, Quat::euler(-c.rampDegrees, 0, 0));
        auto h = s.hero({0, 0, 0});
        h.cc->slopeLimit = c.slopeLimit;
        h.cc->slopeLimiting = c.slopeLimiting;
        h.walker->velocity = {0, 0, 3};
        s.run(3);
        if (c.climbs)
            EXPECT_GT(h.pos().y, 1.5f) << c.name;
        else
            EXPECT_LT(h.pos().y, 0.3f) << c.name;
    }
}

// On ground steeper than the limit, a move up and across keeps its part across the slope.
TEST(CharacterController, OnTooSteepGroundKeepsTheMoveAcrossTheSlope) {
    Scene s;
    const float deg = 50;
    float a = radians(deg);
    Vec3 normal{0, std::cos(a), -std::sin(a)};
    s.box("ramp", {0, 0, 0}, {40, 1, 40}, Quat::euler(-deg, 0, 0));
    // Standing on the slope's surface above the origin: the feet sphere touches it.
    Vec3 surface = normal * 0.5f;
    Vec3 sphere = surface + normal * kRadius;
    auto h = s.hero(sphere - Vec3::up() * kRadius);
    h.cc->slopeLimit = 45;
    h.walker->velocity = {2, 0, 2};
    float startY = h.pos().y;
    s.run(1);
    EXPECT_NEAR(h.pos().x, 2, 0.05f);
    EXPECT_NEAR(h.pos().y, startY, 0.05f) << "no climbing";
    ASSERT_TRUE(h.cc->ground());
    EXPECT_NEAR(angle(h.cc->ground()->normal, Vec3::up()), deg, 1);
    EXPECT_FALSE(h.cc->IsGrounded(1));
}

// ---- carrying ----

TEST(CharacterController, MovingGroundCarriesItsRider) {
    struct Case {
        const char* name;
        bool carries;
        Vec3 step;        // the platform's move per frame, metres
        float yawStep;    // the platform's turn per frame, degrees
        Vec3 expectedAt;  // the hero's feet after 60 frames
    };
    const Case cases[] = {
        {"sliding", true, {0.05f, 0, 0}, 0, {5, 0.5f, 0}},
        {"rising", true, {0, 0.02f, 0}, 0, {2, 1.7f, 0}},
        {"turning about its centre", true, {}, 1.5f, {0, 0.5f, -2}},  // a quarter turn: +x goes to -z
        {"not a carrier", false, {0.05f, 0, 0}, 0, {2, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        Scene s;
        Object* deck = s.box("deck", {0, 0, 0}, {12, 1, 12});  // top at y = 0.5
        deck->addComponent<MovingGround>()->carriesRiders = c.carries;
        auto h = s.hero({2, 0.5f, 0});
        s.run(kDt);
        for (int i = 0; i < 60; ++i) {
            Transform& t = deck->transform();
            t.setPosition(t.position() + c.step);
            t.setRotation(Quat::euler(0, c.yawStep, 0) * t.rotation());
            s.w.frame(kDt);
        }
        Vec3 p = h.pos();
        EXPECT_NEAR(p.x, c.expectedAt.x, 0.02f) << c.name;
        EXPECT_NEAR(p.y, c.expectedAt.y, 0.02f) << c.name;
        EXPECT_NEAR(p.z, c.expectedAt.z, 0.02f) << c.name;
    }
}

// A controller switched off while its ground moves is not thrown after the ground when switched on again,
// and rides it again from then on.
TEST(CharacterController, ASwitchedOffRiderIsNotCarriedAfterwards) {
    Scene s;
    Object* deck = s.box("deck", {0, 0, 0}, {12, 1, 12});
    deck->addComponent<MovingGround>();
    auto h = s.hero({0, 0.5f, 0});
    s.run(kDt);
    h.cc->setEnabled(false);
    deck->transform().setPosition({3, 0, 0});
    s.run(kDt);
    h.cc->setEnabled(true);
    s.run(kDt);
    EXPECT_NEAR(h.pos().x, 0, 1e-4f);
    deck->transform().setPosition({4, 0, 0});
    s.run(kDt);
    EXPECT_NEAR(h.pos().x, 1, 1e-4f);
}

}  // namespace
}  // namespace pf
