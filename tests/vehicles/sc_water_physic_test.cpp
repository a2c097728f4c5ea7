// Water volumes: which body a collider moves, splashes by mass and speed, the forces under the surface
// (drift, lift with its band and sink factor, damping) once per staying collider, and people swimming in
// the water and walking out of it.
#include "vehicles/sc_water_physic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "tests/characters/man_world.h"

namespace city {
namespace {

constexpr float kForce = 12;    // m/s^2 per kg: a little above gravity
constexpr float kStep = 0.02f;  // seconds: frames of one fixed step each

// The surface at y = 0 over x, z in -10..10; the volume reaches from the floor at y = -4 to 0.5 above.
struct WaterWorld : test::ManWorld {
    pf::Object* water = nullptr;
    sc_water_physic* physic = nullptr;

    WaterWorld() : ManWorld(false) {
        // The box is 1 m thick around y = -4.5, which puts its top, the basin's floor, at y = -4.
        box("Floor", {0, -4.5f, 0}, {60, 1, 60});
        water = world.createObject("Water");
        auto* volume = water->addComponent<pf::BoxCollider>();
        volume->isTrigger = true;
        volume->center = {0, -1.75f, 0};
        // A height of 4.5 around y = -1.75 spans -4 to 0.5. The part above the surface means that
        // a falling body enters the trigger before its centre is under water.
        volume->size = {20, 4.5f, 20};
        physic = water->addComponent<sc_water_physic>();
        physic->force = kForce;
        physic->sound_hit = test::clip("splash");
    }

    // A box body of `mass` kg at `at`, 1 m on a side.
    pf::Rigidbody* body(const std::string& name, pf::Vec3 at, float mass, bool kinematic = false) {
        pf::Object* o = world.createObject(name);
        o->transform().setPosition(at);
        o->addComponent<pf::BoxCollider>();
        auto* rb = o->addComponent<pf::Rigidbody>();
        rb->mass = mass;
        // A kinematic body stays where it is put, so its depth is exact and its pending forces can
        // be read without its moving away.
        rb->isKinematic = kinematic;
        return rb;
    }

    // Splashes are one-shot sounds at a point; other kinds of audio event are left out.
    std::vector<pf::AudioRecord> splashes() const { return audio->records(pf::AudioEvent::PointOneShot); }
};

TEST(WaterBody, IsTheCollidersOwnTheRootsOrTheParentsByWhereTheBodyIs) {
    struct Case {
        const char* what;
        bool rootBody, parentBody, ownBody;
        const char* expected;  // "own", "parent", "root"
    };
    // A body on the collider's own object wins. Without one, the root comes before the parent, and
    // if there is no body at all the own object is returned.
    const Case cases[] = {
        {"own body", true, true, true, "own"},         {"root and parent", true, true, false, "root"},
        {"parent only", false, true, false, "parent"}, {"root only", true, false, false, "root"},
        {"none", false, false, false, "own"},
    };
    for (const Case& c : cases) {
        WaterWorld g;
        pf::Object* root = g.world.createObject("root");
        pf::Object* parent = g.world.createObject("parent", &root->transform());
        pf::Object* own = g.world.createObject("own", &parent->transform());
        if (c.rootBody) root->addComponent<pf::Rigidbody>();
        if (c.parentBody) parent->addComponent<pf::Rigidbody>();
        if (c.ownBody) own->addComponent<pf::Rigidbody>();
        auto* collider = own->addComponent<pf::BoxCollider>();
        pf::Object* found = sc_water_physic::bodyObject(*collider);
        ASSERT_NE(found, nullptr) << c.what;
        EXPECT_EQ(found->name(), c.expected) << c.what;
    }

    WaterWorld g;
    pf::Object* alone = g.world.createObject("alone");
    auto* collider = alone->addComponent<pf::SphereCollider>();
    EXPECT_EQ(sc_water_physic::bodyObject(*collider), alone) << "a root's own object, body or not";
    collider->isTrigger = true;
    EXPECT_EQ(sc_water_physic::bodyObject(*collider), nullptr) << "triggers are left alone";
}

TEST(WaterBody, AChildCollidersForcesMoveTheBodyTheSearchFinds) {
    WaterWorld g;
    pf::Object* root = g.world.createObject("root");
    root->transform().setPosition({0, -2, 0});
    auto* rootBody = root->addComponent<pf::Rigidbody>();
    rootBody->mass = 10;
    pf::Object* parent = g.world.createObject("parent", &root->transform());
    auto* parentBody = parent->addComponent<pf::Rigidbody>();
    parentBody->mass = 4;
    pf::Object* leaf = g.world.createObject("leaf", &parent->transform());
    auto* collider = leaf->addComponent<pf::BoxCollider>();
    // The call is made by hand with no frame before or after it, so the pending force holds the
    // effect of this one stay.
    g.physic->onTriggerStay(*collider);
    // Both ancestors have a body and the collider has none, so the root must get the lift and the
    // parent nothing. The root is 2 m down, deep enough to be lifted.
    EXPECT_GT(rootBody->pending.force.y, 0);
    EXPECT_EQ(parentBody->pending.force, pf::Vec3::zero());
}

TEST(WaterSplash, VolumeGrowsWithTheMass) {
    // Each step includes its upper edge: up to 50 kg gives 0.2, above 50 and up to 500 gives 1,
    // and anything heavier here gives 2.
    const std::pair<float, float> table[] = {{1, 0.2f}, {50, 0.2f}, {50.5f, 1},
                                             {500, 1},  {501, 2},   {1200, 2}};
    for (auto [mass, volume] : table) EXPECT_FLOAT_EQ(sc_water_physic::splashVolume(mass), volume) << mass;
}

TEST(WaterSplash, OnlyBodiesFasterThanFiveMetresASecondSplashAndTheTimerGatesThem) {
    struct Case {
        const char* what;
        float mass, speed;
        bool splashes;
        float played;  // volume as the audio system plays it, 0..1
    };
    // The car's volume of 2 is played as 1, the top of the audio range. The speed limit is strict,
    // so exactly 5 m/s makes no sound.
    const Case cases[] = {
        {"a car falling fast", 1200, 8, true, 1},
        {"a person", 70, 6, true, 1},
        {"a light prop", 10, 6, true, 0.2f},
        {"exactly 5 m/s", 1200, 5, false, 0},
        {"slow", 1200, 2, false, 0},
    };
    for (const Case& c : cases) {
        WaterWorld g;
        pf::Rigidbody* rb = g.body("faller", {0, 0.2f, 0}, c.mass);
        g.frames(1);
        rb->setVelocity({0, -c.speed, 0});
        // Close to opening the gate: 0.005 s plus one frame of 1/60 s is about 0.022 s, beyond the
        // 0.01 s needed. Speed is then the one thing that decides.
        g.physic->timer = 0.005f;
        const float dt = g.world.time().deltaTime;
        g.physic->onTriggerEnter(*rb->getComponent<pf::BoxCollider>());
        const auto played = g.splashes();
        ASSERT_EQ(played.size(), c.splashes ? 1u : 0u) << c.what;
        if (!c.splashes) {
            // A body that is too slow adds its frame time but doesn't reset the timer; that
            // happens at a splash.
            EXPECT_FLOAT_EQ(g.physic->timer, 0.005f + dt) << c.what << ": the gate still counts";
            continue;
        }
        EXPECT_EQ(played[0].clip, "splash") << c.what;
        EXPECT_FLOAT_EQ(played[0].volume, c.played) << c.what;
        EXPECT_NEAR(played[0].position.y, 0.2f, 1e-4) << c.what;
        EXPECT_EQ(g.physic->timer, 0) << c.what;
    }
}

TEST(WaterSplash, TheGateOpensOnceItsTimeHasPassedAndCountsBodilessColliders) {
    WaterWorld g;
    pf::Rigidbody* a = g.body("a", {0, 0.2f, 0}, 100, true);
    pf::Object* plain = g.world.createObject("plain");
    auto* plainCollider = plain->addComponent<pf::BoxCollider>();
    // An entry passes the gate only once the summed frame times exceed 0.01 s; at 1/120 s a frame that
    // is the second entry.
    g.frames(2, 1.f / 120);
    a->setVelocity({0, -9, 0});
    auto* ca = a->getComponent<pf::BoxCollider>();
    // Clears whatever the two frames have counted. No frame runs after this, so each entry below
    // adds the same 1/120 s, about 0.0083 s.
    g.physic->timer = 0;
    g.physic->onTriggerEnter(*ca);
    EXPECT_TRUE(g.splashes().empty());
    // The sum is now about 0.0167 s and the gate is open, but there is no body to splash. The
    // timer must not be reset here, or the next entry would find the gate closed.
    g.physic->onTriggerEnter(*plainCollider);  // no body: counts, never splashes
    EXPECT_TRUE(g.splashes().empty());
    g.physic->onTriggerEnter(*ca);
    EXPECT_EQ(g.splashes().size(), 1u);
    // The splash set the timer to 0, so this entry brings it to 0.0083 s, which is short of 0.01 s
    // again.
    g.physic->onTriggerEnter(*ca);
    EXPECT_EQ(g.splashes().size(), 1u) << "the gate closed again at the splash";

    plainCollider->isTrigger = true;
    const float before = g.physic->timer;
    g.physic->onTriggerEnter(*plainCollider);
    EXPECT_EQ(g.physic->timer, before) << "a trigger does not count";

    g.physic->sound_hit = {};
    g.physic->timer = 1;
    g.physic->onTriggerEnter(*ca);
    EXPECT_EQ(g.splashes().size(), 1u) << "no clip, no sound";
    // The timer is reset although nothing was played: the missing clip silences the splash but
    // doesn't keep the gate open.
    EXPECT_EQ(g.physic->timer, 0);
}

TEST(WaterForces, FollowTheDepthTheSpeedAndTheSinking) {
    struct Case {
        const char* what;
        float depth;  // metres of the centre of mass under the surface
        pf::Vec3 v;   // m/s
        float lift;   // factor of force * mass
        bool drift, damped;
    };
    // Down to a depth of 0.8 m the lift is 0.5 weaker, 11.5 instead of 12 per kg.
    const float band = kForce - 0.5f;
    // The lift grows by twice the sinking speed and stops at ten times: 2 m/s gives 4, 5 m/s gives
    // 10, and 8 m/s still 10. Rising changes nothing. Drift needs a speed below 1 m/s, and damping
    // starts somewhere above 5 m/s, as the cases at 5 and 7 show.
    const Case cases[] = {
        {"at the surface", 0, {}, 0, false, false},
        {"above it", -0.3f, {}, 0, false, false},
        {"just under, at rest", 0.1f, {}, band, true, false},
        {"at the band's edge", 0.8f, {}, band, true, false},
        {"deeper", 1.5f, {}, kForce, true, false},
        {"sinking at 2 m/s", 1.5f, {0, -2, 0}, kForce * 4, false, false},
        {"sinking at 5 m/s", 1.5f, {0, -5, 0}, kForce * 10, false, false},
        {"sinking fast", 1.5f, {0, -8, 0}, kForce * 10, false, true},
        {"rising", 1.5f, {0, 3, 0}, kForce, false, false},
        {"drifting just under 1 m/s", 0.5f, {0.99f, 0, 0}, band, true, false},
        {"gliding at 1 m/s", 0.5f, {1, 0, 0}, band, false, false},
        {"fast along the surface", 0.5f, {7, 0, 0}, band, false, true},
    };
    constexpr float kMass = 20;
    const pf::Vec3 at{3, 0, 4};  // horizontal place of the body; the water's origin is at 0, 0, 0
    for (const Case& c : cases) {
        WaterWorld g;
        pf::Rigidbody* rb = g.body("b", {at.x, -c.depth, at.z}, kMass, true);
        g.frames(1);
        rb->velocity = c.v;
        // The frame above may have left forces of its own, so they are cleared and the call below
        // is measured alone.
        rb->pending = {};
        g.physic->onTriggerStay(*rb->getComponent<pf::BoxCollider>());
        // c.lift already contains the water's force, so it is multiplied by the mass alone: 12 *
        // 20 = 240 for the body at rest in deeper water.
        pf::Vec3 expected = pf::Vec3::up() * c.lift * kMass;
        if (c.drift) {
            // The direction to the water's origin is normalised with its height and then loses it,
            // so the pull weakens with depth. At 1.5 m the distance is about 5.22, which gives
            // about -0.57 in x and -0.77 in z; the factor 20 * 0.05 is 1.
            const pf::Vec3 n = (pf::Vec3::zero() - pf::Vec3{at.x, -c.depth, at.z}).normalized();
            expected += pf::Vec3{n.x, 0, n.z} * kMass * 0.05f;
        }
        // The damping works against the whole velocity: 7 m/s along x gives -7 * 20 * 20 = -2800
        // in x.
        if (c.damped) expected += -c.v * kMass * 20;
        const pf::Vec3 f = rb->pending.force;
        EXPECT_NEAR(f.x, expected.x, 1e-3) << c.what;
        EXPECT_NEAR(f.y, expected.y, 1e-3) << c.what;
        EXPECT_NEAR(f.z, expected.z, 1e-3) << c.what;
    }
}

TEST(WaterForces, ComeOncePerStayingColliderInEachStep) {
    WaterWorld g;
    pf::Rigidbody* one = g.body("one", {-4, -2, 0}, 30, true);
    pf::Rigidbody* two = g.body("two", {4, -2, 0}, 30, true);
    pf::Object* second = g.world.createObject("second_box", &two->transform());
    second->transform().setLocalPosition({0, 0, 0.5f});
    // A second collider on a child of the same body. Each collider stays in the water by itself,
    // so this body is lifted twice.
    second->addComponent<pf::BoxCollider>();
    g.frames(3, kStep);
    // The forces of the stays after this frame's step wait for the next one.
    const float single = one->pending.force.y;
    // Both bodies are 2 m down and at rest, so the full force applies: 12 * 30 = 360 for one
    // collider and 720 for two.
    EXPECT_NEAR(single, kForce * 30, 1e-2);
    EXPECT_NEAR(two->pending.force.y, 2 * single, 1e-2);
}

TEST(WaterForces, HoldABodyWithItsCentreAtTheSurface) {
    WaterWorld g;
    // The crate's underside starts at y = 2.5 and falls 2 m to the top of the volume, which gives
    // about 6.3 m/s, enough for a splash.
    pf::Rigidbody* rb = g.body("crate", {0, 3, 0}, 40);
    g.frames(600, kStep);
    EXPECT_NEAR(rb->worldCenterOfMass().y, 0, 0.25f) << "afloat, half under";
    EXPECT_LT(rb->speed(), 0.5f);
    const auto played = g.splashes();
    // The bobbing that follows must not add a second splash.
    ASSERT_EQ(played.size(), 1u) << "it fell in faster than 5 m/s";
}

// A basin with a slope out at +z: from the floor at z = 4 up to a landing at z = 16, 0.5 m over the water.
struct Basin : WaterWorld {
    Basin() {
        // A slab whose top runs from (z0, y0) to (z1, y1).
        const float z0 = 4, y0 = -4, z1 = 16, y1 = 0.5f, t = 0.4f;
        // The slope rises 4.5 m over 12 m, an angle of about 20.6 degrees. The slab's centre lies
        // half its thickness below the middle of the top face, measured at right angles to it,
        // hence the cosine in y and the sine in z.
        const float a = std::atan2(y1 - y0, z1 - z0);
        pf::Object* slope =
            box("Slope", {0, (y0 + y1) / 2 - std::cos(a) * t / 2, (z0 + z1) / 2 + std::sin(a) * t / 2},
                {20, t, std::hypot(z1 - z0, y1 - y0)});
        // The minus sign lifts the end toward +z; a positive angle about x would tip it down.
        slope->transform().setEulerAngles({-a * 180 / 3.14159265f, 0, 0});
        // Its top is at y = 0.5 and it begins at z = 16, so it meets the end of the slope without
        // a step.
        box("Landing", {0, 0.5f - 1, 26}, {20, 2, 20});
    }
};

TEST(WaterSwim, APersonFallingInSwimsAndWalksOutOverTheSlope) {
    Basin g;
    auto* physics = pf::PhysicsWorld::of(g.world);
    // Checks the basin itself before anyone swims: at z = 15.9 the slope should be about 0.46
    // high. A slab tilted the wrong way would otherwise look like a fault in the swimming.
    auto top = physics->raycast({0, 10, 15.9f}, pf::Vec3::down(), 20);
    ASSERT_TRUE(top);
    ASSERT_NEAR(top->point.y, 0.45f, 0.1f) << "the slope rises toward the landing";

    sc_man* m = g.person("swimmer", {.position = {0, 1.5f, -5}});
    bool swam = false, splashed = false;
    float lowest = 10;
    int frame = 0;
    for (; frame < 60 * 20; ++frame) {
        // The first two seconds are left for falling in and floating. After that the order to move
        // toward +z is given anew before each frame.
        if (frame > 120) m->Run({0, 0, 1}, 0, false);
        g.frames(1);
        if (m->doing == doing_state::kSwim) {
            swam = true;
            // Checked in every frame of swimming, not just at the end, so a short contact with the
            // ground while swimming would show up.
            EXPECT_FALSE(m->grounded);
            EXPECT_EQ(m->can_doing, 3);
        }
        if (!g.clipsOf(pf::AudioEvent::PointOneShot).empty()) splashed = true;
        lowest = std::min(lowest, m->transform().position().y);
        // Four metres past the end of the slope, so the person stands on the flat landing when the
        // last checks are made.
        if (m->transform().position().z > 20) break;
    }
    EXPECT_TRUE(swam);
    EXPECT_TRUE(splashed);
    EXPECT_GT(lowest, -3.8f) << "never down on the floor";
    ASSERT_GT(m->transform().position().z, 20) << "out on the landing after " << frame << " frames";
    EXPECT_NEAR(m->transform().position().y, 0.5f, 0.1f);
    EXPECT_TRUE(m->grounded);
    EXPECT_NE(m->doing, doing_state::kSwim);
    EXPECT_LE(m->can_doing, 1);
    auto* rb = m->getComponent<pf::Rigidbody>();
    // The centre of mass is turned into the person's own space, where it can be compared with
    // swim_centr wherever he stands.
    EXPECT_NEAR(m->transform().inverseTransformPoint(rb->worldCenterOfMass()).y, m->swim_centr, 1e-3)
        << "the swimming centre of mass stays";
}

TEST(WaterSwim, APersonAfloatHoldsTheSurfaceAndIsToldToSwimOnce) {
    Basin g;
    sc_man* m = g.person("floater", {.position = {0, -2, -5}});
    int swims = 0;
    std::string last;
    for (int i = 0; i < 60 * 8; ++i) {
        g.frames(1);
        // Counts the changes into swimming, not the frames spent in it. Dropping out of the state
        // and coming back would count as a second one.
        if (m->doing == doing_state::kSwim && last != m->doing) ++swims;
        last = m->doing;
    }
    EXPECT_EQ(swims, 1);
    auto* rb = m->getComponent<pf::Rigidbody>();
    EXPECT_NEAR(rb->worldCenterOfMass().y, 0, 0.3f) << "the centre of mass rides at the surface";
    // The distance leaves height out, so rising from y = -2 to the surface doesn't count as drift.
    EXPECT_LT(pf::horizontalDistance(m->transform().position(), {0, 0, -5}), 0.5f)
        << "braked: hardly any drift";
}

}  // namespace
}  // namespace city
