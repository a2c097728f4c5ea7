// Crash dents: the geared car's stand-alone dent component (vertex dents within the radius and limit,
// parts shifted and twisted, mesh colliders rebuilt, spring-back, the option and the people rule) and the
// car controller's dents with their repair and spark pool; bad data stays harmless.
#include "vehicles/CarDamage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/particle_system.h"
#include "tests/support/game_world.h"
#include "tests/vehicles/vehicle_world.h"
#include "vehicles/crash_dents.h"

namespace city {
namespace {

using test::GameWorld;
using test::VehicleWorld;

// The largest distance of any vertex from its rest position.
float maxOffset(const std::vector<pf::Vec3>& now, const std::vector<pf::Vec3>& rest) {
    // Lists of different length are compared up to the shorter one and empty lists give 0, so a
    // test that cares about lost vertices has to compare the sizes itself.
    float m = 0;
    for (size_t i = 0; i < now.size() && i < rest.size(); ++i) m = std::max(m, (now[i] - rest[i]).length());
    return m;
}

// A 10 x 10 m grid facing up at the car's origin, its vertices on whole metres so that distances to a
// contact at a vertex are exact.
std::shared_ptr<pf::Mesh> grid() {
    // 11 x 11 = 121 vertices, row by row along x. The vertex at (x, 0, z) has index (z + 5) * 11 +
    // x + 5, which puts the origin at 60.
    auto m = std::make_shared<pf::Mesh>();
    std::vector<pf::Vec3> v;
    for (int z = -5; z <= 5; ++z)
        for (int x = -5; x <= 5; ++x) v.push_back({static_cast<float>(x), 0, static_cast<float>(z)});
    std::vector<uint32_t> tris;
    for (uint32_t z = 0; z < 10; ++z)
        for (uint32_t x = 0; x < 10; ++x) {
            // The lower corner of a cell; a + 1 is its neighbour along x and a + 11 the one in the
            // next row. Going a, a + 11, a + 1 crosses the z edge with the x edge, which points
            // up. The last cell has a = 108, and its far corner 120 is the last vertex.
            const uint32_t a = z * 11 + x;
            tris.insert(tris.end(), {a, a + 11, a + 1, a + 1, a + 11, a + 12});
        }
    m->setVertices(std::move(v));
    m->setTriangles(std::move(tris));
    m->recalculateNormals();
    return m;
}

// A car body at the origin with a dented grid, a grid collider and two attached parts, one on the grid at
// (2, 0, 0) and one 5 m out.
struct DentRig : GameWorld {
    pf::Object* car = nullptr;
    pf::Object* bodyMesh = nullptr;
    pf::MeshFilter* filter = nullptr;
    pf::MeshCollider* collider = nullptr;
    pf::Object* nearPart = nullptr;
    pf::Object* farPart = nullptr;
    pf::Object* wheel = nullptr;
    CarDamage* dents = nullptr;

    explicit DentRig(int option = 1) {
        // Written before the component is created and started, so that it runs with the option of
        // the case from its first frame.
        prefs->setInt("car_damage2", option);
        car = world.createObject("car");
        auto* rb = car->addComponent<pf::Rigidbody>();
        // Kinematic, so gravity cannot move the car away from the origin. World contact points and
        // local vertices then share one set of coordinates and can be compared directly.
        rb->isKinematic = true;
        // An unusual centre, so that a test can tell a kept value from one worked out anew from
        // the colliders.
        rb->setCenterOfMass({0, -0.4f, 0.1f});
        bodyMesh = world.createObject("body", &car->transform());
        filter = bodyMesh->addComponent<pf::MeshFilter>();
        filter->setSharedMesh(grid());
        pf::Object* hull = world.createObject("hull", &car->transform());
        collider = hull->addComponent<pf::MeshCollider>();
        // A second grid of the same shape, so the collider has its own vertices and can be
        // compared with the drawn mesh index by index after a dent.
        std::shared_ptr<pf::Mesh> g = grid();
        collider->vertices = g->vertices();
        for (uint32_t i : g->triangles()) collider->triangles.push_back(static_cast<int>(i));
        nearPart = world.createObject("mirror", &car->transform());
        nearPart->transform().setLocalPosition({2, 0, 0});
        farPart = world.createObject("spoiler", &car->transform());
        // About 7.07 m from the origin and 5.59 m from a hit at (2.5, 0, 0), while the mirror is
        // 0.5 m from that hit.
        farPart->transform().setLocalPosition({5, 0, 5});
        wheel = world.createObject("wheel", &car->transform());
        // The sphere gives the contact an ordinary collider, and the wheel collider on the same
        // object is what marks it as a wheel.
        wheel->addComponent<pf::SphereCollider>();
        wheel->addComponent<pf::WheelCollider>();
        dents = car->addComponent<CarDamage>();
        dents->DeformMeshes = {filter};
        dents->DeformColliders = {collider};
        dents->DeformNodes = {nearPart, farPart};
        // The frame starts the component, which takes the rest shapes from the lists filled above;
        // they have to be set before it runs.
        frames(1);
    }

    // A hit at a world point with the other body moving at `velocity` relative to the car.
    pf::Collision hit(pf::Vec3 point, pf::Vec3 velocity, pf::Collider* own = nullptr) {
        pf::Collision c;
        c.relativeVelocity = velocity;
        pf::ContactPoint cp;
        cp.point = point;
        cp.normal = {0, 0, 1};
        cp.thisCollider = own ? own : static_cast<pf::Collider*>(collider);
        c.contacts.push_back(cp);
        // The collision and its contact name the same collider. The other body's transform is left
        // at its default, and tests that need another body fill it in.
        c.thisCollider = cp.thisCollider;
        return c;
    }

    // The rest shape of the first listed mesh, by reference into the component; at() throws if the
    // component has not taken its rest shapes. now() returns a copy, so it keeps the state at the
    // time of the call.
    const std::vector<pf::Vec3>& rest() const { return dents->m_meshData.at(0).permaVerts; }
    std::vector<pf::Vec3> now() const { return filter->mesh()->vertices(); }
};

TEST(CarDamageDent, MovesOnlyVerticesInsideTheRadiusAndNeverPastTheLimit) {
    struct Case {
        const char* what;
        float radius, maxDeform, noise, multiplier;
        pf::Vec3 velocity;
    };
    const Case cases[] = {
        {"defaults, a soft hit under the limit", 1, 0.3f, 0, 0.2f, {0, -5, 0}},
        {"a wide radius", 2.5f, 0.3f, 0, 0.2f, {0, -5, 0}},
        {"a hard hit held at the limit", 2, 0.05f, 0, 5, {0, -20, 0}},
        {"jitter stays inside the limit", 2, 0.05f, 0.5f, 5, {0, -20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DentRig r;
        r.dents->deformRadius = c.radius;
        r.dents->maxDeform = c.maxDeform;
        r.dents->deformNoise = c.noise;
        r.dents->multiplier = c.multiplier;
        const pf::Vec3 at{0, 0, 0};
        r.dents->onCollisionEnter(r.hit(at, c.velocity));
        const std::vector<pf::Vec3> now = r.now();
        const std::vector<pf::Vec3>& rest = r.rest();
        ASSERT_EQ(now.size(), rest.size());
        int moved = 0;
        for (size_t i = 0; i < now.size(); ++i) {
            const float d = (rest[i] - at).length();
            const float off = (now[i] - rest[i]).length();
            // The edge belongs to the outside. At radius 1 the four neighbours of the centre lie
            // at exactly 1 m and must stay, which leaves the centre alone to move. The offset is
            // compared with 0 exactly, because an untouched vertex should not change by even a
            // rounding error.
            if (d >= c.radius)
                EXPECT_EQ(off, 0) << "vertex " << i << " at " << d << " m, on or outside the radius";
            else if (off > 0)
                ++moved;
            EXPECT_LE(off, c.maxDeform + 1e-5f) << "vertex " << i;
        }
        // Without this the limits above would also hold for a mesh that never moved.
        EXPECT_GT(moved, 0);
        EXPECT_FALSE(r.dents->m_sleep);
        // Jitter makes the centre's movement random, so its exact length is checked in the cases
        // without it.
        if (c.noise == 0) {
            // The centre moves by f = relative velocity x multiplier x 0.1, limited.
            const auto centre = std::find(rest.begin(), rest.end(), pf::Vec3{0, 0, 0}) - rest.begin();
            // The soft hit gives 5 x 0.2 x 0.1 = 0.1 m, below the limit of 0.3. The hard one gives
            // 20 x 5 x 0.1 = 10 m, so the limit of 0.05 is expected instead.
            const float f = c.velocity.length() * c.multiplier * 0.1f;
            EXPECT_NEAR((now[centre] - rest[centre]).length(), std::min(f, c.maxDeform), 1e-5f);
            EXPECT_LT(now[centre].y, 0) << "along the impact";
        }
    }
}

TEST(CarDamageDent, CollisionsThatDoNotCountLeaveTheCarAsItWas) {
    struct Case {
        const char* what;
        int option;
        bool enabled;
        float speed;
        bool person, wheelContact, noContacts;
    };
    const Case cases[] = {
        {"the option off", 0, true, 10, false, false, false},
        {"switched off", 1, false, 10, false, false, false},
        {"below minForce", 1, true, 0.9f, false, false, false},
        {"a person walking in", 1, true, 10, true, false, false},
        {"the first contact is a wheel's", 1, true, 10, false, true, false},
        {"no contact points", 1, true, 10, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DentRig r(c.option);
        r.dents->setEnabled(c.enabled);
        pf::Collision hit = r.hit({0, 0, 0}, {0, -c.speed, 0},
                                  c.wheelContact ? r.wheel->getComponent<pf::SphereCollider>() : nullptr);
        // Just the contact list is emptied; the collision still names its collider and its speed,
        // so the missing contact is the one reason to ignore it.
        if (c.noContacts) hit.contacts.clear();
        pf::Object* man = nullptr;
        if (c.person) {
            man = r.world.createObject("man");
            man->setTag("man");
            // The tag is on the man, but the collision names his arm. The people rule has to look
            // up the hierarchy, not just at the object that was touched.
            pf::Object* arm = r.world.createObject("arm", &man->transform());
            hit.transform = &arm->transform();
        }
        // Read before the hit, since a rebuild raises the version even when the new vertices
        // happen to equal the old ones.
        const uint64_t version = r.collider->meshVersion;
        r.dents->onCollisionEnter(hit);
        EXPECT_EQ(maxOffset(r.now(), r.rest()), 0);
        // For a wheel contact and for a hit without contacts the test asks that the shapes stay,
        // and leaves open whether the component wakes or renews its collider.
        if (!c.wheelContact && !c.noContacts) {
            EXPECT_EQ(r.collider->meshVersion, version) << "the collider keeps its mesh";
            EXPECT_TRUE(r.dents->m_sleep);
        }
        EXPECT_EQ(r.nearPart->transform().localPosition(), (pf::Vec3{2, 0, 0}));
    }
}

TEST(CarDamageCollider, IsRebuiltFromTheDentedShapeAndKeepsTheCentreOfMass) {
    DentRig r;
    auto* rb = r.car->getComponent<pf::Rigidbody>();
    const std::vector<int> triangles = r.collider->triangles;
    const uint64_t version = r.collider->meshVersion;
    // Jitter is random, and with it the drawn grid and the collider could not be expected to match
    // vertex for vertex.
    r.dents->deformNoise = 0;
    r.dents->onCollisionEnter(r.hit({0, 0, 0}, {0, -10, 0}));
    EXPECT_GT(r.collider->meshVersion, version);
    // A dent moves vertices and leaves the triangle list alone, so the indices still fit the
    // rebuilt shape.
    EXPECT_EQ(r.collider->triangles, triangles);
    const std::vector<pf::Vec3>& rest = r.dents->m_colliderData.at(0).permaVerts;
    // 10 m/s x 0.2 x 0.1 = 0.2 m at the centre, with the multiplier of the "defaults" case above
    // and below its limit of 0.3.
    EXPECT_NEAR(maxOffset(r.collider->vertices, rest), 0.2f, 1e-5f);
    EXPECT_EQ(r.collider->vertices, r.now()) << "the same dent as the drawn grid";
    // With an automatic centre of mass the physics would derive it from the new hull, and a dent
    // would change how the car handles.
    EXPECT_FALSE(rb->automaticCenterOfMass);
    EXPECT_EQ(rb->centerOfMass, (pf::Vec3{0, -0.4f, 0.1f}));
}

TEST(CarDamageNodes, APartNearTheHitShiftsWithinTheLimitAndAFarOneStays) {
    DentRig r;
    // A low limit against a hit at 30 m/s, so that the shift of the mirror is tested where the
    // limit matters.
    r.dents->maxDeform = 0.1f;
    r.dents->onCollisionEnter(r.hit({2.5f, 0, 0}, {0, -30, 0}));
    const pf::Vec3 near = r.nearPart->transform().localPosition();
    EXPECT_GT((near - pf::Vec3{2, 0, 0}).length(), 0);
    EXPECT_LE((near - pf::Vec3{2, 0, 0}).length(), 0.1f + 1e-5f);
    EXPECT_EQ(r.farPart->transform().localPosition(), (pf::Vec3{5, 0, 5}));
    // The flags follow the order of DeformNodes: 0 is the mirror, 1 the spoiler.
    EXPECT_TRUE(r.dents->m_nodeModified.at(0));
    EXPECT_FALSE(r.dents->m_nodeModified.at(1));
}

TEST(CarDamageBounce, SpringsBackOnlyWhenAskedAndEndsExactlyAtRest) {
    struct Case {
        const char* what;
        bool autoBounce, doBounce;
        // Written after the hit, so the dent is made with the option on in every case and the last
        // one tests the spring-back alone.
        int optionAfterHit;
        bool springsBack;
    };
    const Case cases[] = {
        {"no spring-back asked: the dent stays", false, false, 1, false},
        {"autoBounce", true, false, 1, true},
        {"DoBounce", false, true, 1, true},
        {"the option switched off meanwhile", true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DentRig r;
        r.dents->autoBounce = c.autoBounce;
        r.dents->bounceBackSpeed = 3;
        // The hit lands right on the mirror's place, so the body, the collider and an attached
        // part all have something to recover from.
        r.dents->onCollisionEnter(r.hit({2, 0, 0}, {0, -20, 0}));
        const float dent = maxOffset(r.now(), r.rest());
        ASSERT_GT(dent, 0.05f);
        if (c.doBounce) r.dents->DoBounce();
        r.prefs->setInt("car_damage2", c.optionAfterHit);
        r.frames(10);
        if (!c.springsBack) {
            // A dent that is to stay must not creep back at all in these frames, and the component
            // stays awake while it is there.
            EXPECT_FLOAT_EQ(maxOffset(r.now(), r.rest()), dent);
            EXPECT_FALSE(r.dents->m_sleep);
            continue;
        }
        EXPECT_LT(maxOffset(r.now(), r.rest()), dent) << "on its way back";
        // The first ten frames show that the return is gradual; these 600 more give it time to
        // finish and go to sleep.
        r.frames(60 * 10);
        EXPECT_TRUE(r.dents->m_sleep);
        EXPECT_FALSE(r.dents->m_doBounce);
        // The drawn vertices may end within 2 mm of rest. The mirror and the collider below are
        // compared exactly, so the end of the spring-back has to set their rest values and not
        // merely approach them.
        EXPECT_LT(maxOffset(r.now(), r.rest()), 0.002f);
        EXPECT_EQ(r.nearPart->transform().localPosition(), (pf::Vec3{2, 0, 0})) << "put back exactly";
        EXPECT_EQ(r.collider->vertices, r.dents->m_colliderData.at(0).permaVerts);
        // The collider was rebuilt on the way back too, so the centre of mass is checked again
        // after the last rebuild.
        EXPECT_EQ(r.car->getComponent<pf::Rigidbody>()->centerOfMass, (pf::Vec3{0, -0.4f, 0.1f}));
    }
}

TEST(CarDamageBadData, MissingMeshesPartsAndAZeroRadiusAreHarmless) {
    DentRig r;
    pf::Object* bare = r.world.createObject("bare", &r.car->transform());
    auto* empty = bare->addComponent<pf::MeshFilter>();
    auto* d = r.car->addComponent<CarDamage>();
    // A filter without a mesh and a null entry come before the good filter, so the rest shapes
    // have to stay in step with this list despite the gaps.
    d->DeformMeshes = {empty, nullptr, r.filter};
    d->DeformNodes = {nullptr};
    d->DeformColliders = {nullptr};
    // With a radius of 0 even the vertex at the point of impact, at distance 0, is not inside it,
    // so nothing may move.
    d->deformRadius = 0;
    d->deformNodeRadius = 0;
    d->autoBounce = true;
    r.frames(1);
    // Both components list the same filter. The rig's own one is switched off so that it cannot
    // move the vertices, but its stored rest shape still serves r.rest().
    r.dents->setEnabled(false);
    d->onCollisionEnter(r.hit({0, 0, 0}, {0, -20, 0}));
    r.frames(5);
    EXPECT_EQ(maxOffset(r.now(), r.rest()), 0);
    EXPECT_EQ(empty->sharedMesh(), nullptr);

    // A mesh that lost vertices since start is left alone.
    d->deformRadius = 1;
    // The mesh now has one vertex against 121 at rest. The remaining one lies exactly at the hit
    // and inside the new radius, so it would move if the sizes were not compared first.
    r.filter->mesh()->setVertices({{0, 0, 0}});
    d->onCollisionEnter(r.hit({0, 0, 0}, {0, -20, 0}));
    EXPECT_EQ(r.filter->mesh()->vertexCount(), 1);
    EXPECT_EQ(r.filter->mesh()->vertices()[0], (pf::Vec3{0, 0, 0}));
}

// The geared car's body meshes, not its wheels.
std::vector<pf::Ref<pf::MeshFilter>> bodyMeshes(sc_vehicle& v) {
    std::vector<pf::Ref<pf::MeshFilter>> out;
    // A car without a body child gives an empty list, which the caller checks before it goes on.
    pf::Transform* body = v.transform().find("body");
    if (!body) return out;
    // rfind with start 0 tests the beginning of the name: "wheel_a" would be left out and
    // "spare_wheel" kept.
    for (pf::MeshFilter* mf : body->object().getComponentsInChildren<pf::MeshFilter>(true))
        if (mf->object().name().rfind("wheel", 0) != 0) out.push_back(mf);
    return out;
}

TEST(CarDamageGearedCar, TheOptionSwitchesTheCarsDentsOnAndAWallHitDentsIt) {
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        VehicleWorld g;
        ASSERT_EQ(g.error, "");
        g.prefs->setInt("car_damage2", option);
        // The option is given both to the preferences and to the hub, before the car is made, so
        // the two agree whichever is read.
        g.hub->car_damage = option;
        // The car has not started yet, so the dent component can be added, filled and switched off
        // before any start runs.
        sc_vehicle* v = g.carUnstarted({0, 0, -60});
        ASSERT_NE(v, nullptr);
        auto* d = v->object().addComponent<CarDamage>();
        d->DeformMeshes = bodyMeshes(*v);
        ASSERT_FALSE(d->DeformMeshes.empty());
        // Switched off by hand, so that finding it enabled after the frames proves that the car's
        // own code turned it on from the option.
        d->setEnabled(false);
        g.frames(60);
        EXPECT_EQ(d->enabled(), option == 1);
        v->limit_speed = 250;
        // Its centre is 20 m along z from where the car begins, which leaves a run-up before the
        // crash. Being kinematic, it does not give way.
        pf::Object* wall = g.box("wall", {0, 1, -40}, {10, 2, 1});
        wall->addComponent<pf::Rigidbody>()->isKinematic = true;
        v->throttle = 1;
        // 360 frames at full throttle, meant to cover the run-up and the crash.
        for (int f = 0; f < 60 * 6; ++f) g.frames(1);
        // Switched off, it never started and holds no rest shapes.
        EXPECT_EQ(d->m_meshData.size(), option == 1 ? d->DeformMeshes.size() : 0u);
        float dent = 0;
        // The rest shapes are indexed like DeformMeshes. With the option off there are none, so
        // the loop does not run and the dent stays 0.
        for (size_t i = 0; i < d->m_meshData.size(); ++i)
            dent = std::max(dent,
                            maxOffset(d->DeformMeshes[i]->mesh()->vertices(), d->m_meshData[i].permaVerts));
        if (option == 1)
            EXPECT_GT(dent, 0) << "the crash dented the body";
        else
            EXPECT_EQ(dent, 0);
        // The car's death takes the dent component with it.
        v->getComponent<sc_car2>()->Death();
        // One frame lets the removal take effect before the component is looked up.
        g.frames(1);
        EXPECT_EQ(v->object().getComponent<CarDamage>(), nullptr);
    }
}

// ---- The car controller's dents ----

struct ControllerRig : GameWorld {
    pf::Object* car = nullptr;
    pf::MeshFilter* body = nullptr;
    pf::MeshFilter* wheelMesh = nullptr;
    // A plain member and not a component, so the world's frames never drive it. The tests call
    // DamageInit first, then Collide for a hit and Damage for a time step.
    CrashDents dents;

    ControllerRig() {
        car = world.createObject("car");
        pf::Object* b = world.createObject("body", &car->transform());
        body = b->addComponent<pf::MeshFilter>();
        body->setSharedMesh(grid());
        pf::Object* w = world.createObject("wheel", &car->transform());
        wheelMesh = w->addComponent<pf::MeshFilter>();
        // The wheel has the same grid in the same place as the body, so a hit at the origin would
        // reach it as well if DamageInit did not leave it out.
        wheelMesh->setSharedMesh(grid());
        // Jitter is off unless a case turns it on, so the expected dents can be computed.
        dents.randomizeVertices = 0;
    }

    // The other body moving at `velocity` relative to the car, its contact normal `normal`.
    static pf::Collision hit(pf::Vec3 point, pf::Vec3 velocity, pf::Vec3 normal) {
        pf::Collision c;
        c.relativeVelocity = velocity;
        pf::ContactPoint cp;
        cp.point = point;
        cp.normal = normal;
        c.contacts.push_back(cp);
        return c;
    }

    // Filled by DamageInit; before that call at() throws.
    const std::vector<pf::Vec3>& rest() const { return dents.originalMeshData.at(0).meshVerts; }
    std::vector<pf::Vec3> now() const { return body->mesh()->vertices(); }

    // One object with a particle system that neither plays on awake nor loops, so a system found
    // playing was started by a call.
    static std::shared_ptr<pf::Template> sparkTemplate() {
        auto t = std::make_shared<pf::Template>();
        t->setName("contact_sparkle");
        t->objects = pf::Json::array(
            {pf::Json{{"id", 1},
                      {"name", "sparks"},
                      {"components",
                       pf::Json::array({pf::Json{
                           {"type", "ParticleSystem"},
                           {"fields", {{"playOnAwake", false}, {"loop", false}, {"duration", 0.5}}}}})}}});
        return t;
    }
};

TEST(CrashDentsInit, TakesEveryBodyMeshButTheWheelsAndTheirRestShapes) {
    ControllerRig r;
    // The wheels are passed as transforms to be excluded, which leaves the body as the one mesh to
    // dent.
    r.dents.DamageInit(*r.car, {&r.wheelMesh->transform()});
    ASSERT_EQ(r.dents.deformableMeshFilters.size(), 1u);
    EXPECT_EQ(r.dents.deformableMeshFilters[0].get(), r.body);
    ASSERT_EQ(r.dents.originalMeshData.size(), 1u);
    EXPECT_EQ(r.rest(), r.now());
    EXPECT_TRUE(r.dents.contactSparkeList.empty()) << "no spark template, no sparks";
}

TEST(CrashDentsDent, StaysInsideDamageRadiusAndMaximumDamage) {
    struct Case {
        const char* what;
        float radius, maximum, multiplier;
        pf::Vec3 velocity, normal;
        float jitter;
        bool dents;
    };
    const Case cases[] = {
        {"a head-on hit at 10 m/s", 0.5f, 0.5f, 1, {0, 0, -10}, {0, 0, 1}, 0, true},
        {"a wide radius", 2.5f, 0.5f, 1, {0, 0, -10}, {0, 0, 1}, 0, true},
        {"vertices exactly on the radius stay, even with jitter",
         2,
         0.5f,
         1,
         {0, 0, -10},
         {0, 0, 1},
         1,
         true},
        {"a hard hit held at the maximum", 2.5f, 0.1f, 50, {0, 0, -30}, {0, 0, 1}, 0, true},
        {"no maximum", 2.5f, 0, 50, {0, 0, -30}, {0, 0, 1}, 0, true},
        {"a fall onto the wheels", 2.5f, 0.5f, 1, {0, -10, 0}, {0, 1, 0}, 0, false},
        {"below minimumCollisionForce", 2.5f, 0.5f, 1, {0, 0, -4}, {0, 0, 1}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerRig r;
        r.dents.damageRadius = c.radius;
        r.dents.maximumDamage = c.maximum;
        r.dents.damageMultiplier = c.multiplier;
        r.dents.randomizeVertices = c.jitter;
        r.dents.DamageInit(*r.car, {&r.wheelMesh->transform()});
        // The fall onto the wheels has the same 10 m/s as the head-on hit and differs in direction
        // alone, so it has to be dropped for its direction and not for its strength.
        r.dents.Collide(*r.car, ControllerRig::hit({0, 0, 0}, c.velocity, c.normal));
        const std::vector<pf::Vec3> now = r.now();
        const std::vector<pf::Vec3>& rest = r.rest();
        int moved = 0;
        for (size_t i = 0; i < now.size(); ++i) {
            const float off = (now[i] - rest[i]).length();
            // At radius 2 the four vertices at exactly 2 m count as outside. That case has jitter
            // on, which must not be added to vertices the dent does not reach.
            if (rest[i].length() >= c.radius) {
                EXPECT_EQ(off, 0) << "vertex " << i << " on or outside the radius";
            }
            // A maximum of 0 means no limit, so there is no bound to check.
            if (c.maximum > 0) {
                EXPECT_LE(off, c.maximum + 1e-5f) << "vertex " << i;
            }
            if (off > 0) ++moved;
        }
        EXPECT_EQ(moved > 0, c.dents);
        EXPECT_EQ(r.dents.sleep, !c.dents);
        if (c.dents) {
            // 10 m/s with multiplier 1 gives 10 / 50 = 0.2 m, under the maximum of 0.5. 30 m/s
            // with multiplier 50 gives 30 m, which is held at 0.1, or kept whole when the maximum
            // is 0.
            const float expected = c.velocity.length() * c.multiplier / 50;
            const float want = c.maximum > 0 ? std::min(expected, c.maximum) : expected;
            // The centre lies at distance 0 and so has the largest offset. A jitter of 1 widens
            // the tolerance to 0.002 + 0.0001 m.
            EXPECT_NEAR(maxOffset(now, rest), want, c.jitter / 500 + 1e-4f)
                << "the centre moves by the whole dent vector";
        }
    }
}

TEST(CrashDentsRepair, BringsTheShapeBackAndClearsRepairNow) {
    ControllerRig r;
    r.dents.damageRadius = 2;
    r.dents.DamageInit(*r.car, {&r.wheelMesh->transform()});
    r.dents.Collide(*r.car, ControllerRig::hit({0, 0, 0}, {0, 0, -20}, {0, 0, 1}));
    const float dent = maxOffset(r.now(), r.rest());
    // The dent must be clearly larger than the 0.002 m accepted as repaired at the end, or the
    // repair would prove nothing.
    ASSERT_GT(dent, 0.1f);
    for (int f = 0; f < 30; ++f) r.dents.Damage(1.f / 60);
    EXPECT_FLOAT_EQ(maxOffset(r.now(), r.rest()), dent) << "no repair unless asked";
    r.dents.repairNow = true;
    r.dents.Damage(1.f / 60);
    EXPECT_LT(maxOffset(r.now(), r.rest()), dent);
    // One step brings the shape closer without finishing, and the request has to stay set until
    // the work is done.
    EXPECT_TRUE(r.dents.repairNow);
    // The bound of 600 steps makes a repair that never ends fail the test instead of hanging it.
    for (int f = 0; f < 600 && r.dents.repairNow; ++f) r.dents.Damage(1.f / 60);
    EXPECT_FALSE(r.dents.repairNow);
    EXPECT_TRUE(r.dents.sleep);
    EXPECT_LT(maxOffset(r.now(), r.rest()), 0.002f);
}

TEST(CrashDentsSparks, APoolOfMaximumContactSparkleIdleSystemsBeforeTheFirstPlayingOne) {
    for (int pool : {0, 1, 5}) {
        SCOPED_TRACE(pool);
        ControllerRig r;
        r.dents.contactSparkle = {ControllerRig::sparkTemplate()};
        r.dents.maximumContactSparkle = pool;
        r.dents.DamageInit(*r.car, {});
        ASSERT_EQ(r.dents.contactSparkeList.size(), static_cast<size_t>(pool));
        // The holder for the sparks is made even for a pool of 0, as a child of the car, so it
        // moves with it.
        ASSERT_TRUE(r.dents.allContactParticles);
        EXPECT_EQ(r.dents.allContactParticles->transform().parent(), &r.car->transform());
        for (auto& ps : r.dents.contactSparkeList) {
            EXPECT_FALSE(ps->emissionEnabled);
            EXPECT_FALSE(ps->isPlaying());
        }
        auto playing = [&] {
            return std::count_if(r.dents.contactSparkeList.begin(), r.dents.contactSparkeList.end(),
                                 [](auto& ps) { return ps->isPlaying(); });
        };
        // The third system is set playing beforehand to stand in the way of the scan.
        if (pool == 5) r.dents.contactSparkeList[2]->play();
        r.dents.CollisionParticles({1, 2, 3});
        // Of five systems, 0 and 1 are started, 2 was playing already, and 3 and 4 are never
        // reached: three in all. In the smaller pools nothing plays beforehand, so the scan starts
        // all of them.
        const long expected = pool == 5 ? 3 : pool;  // the scan stops at the playing third system
        EXPECT_EQ(playing(), expected);
        // No frame passes between these calls, so the systems started before are still playing and
        // repeated hits must not add any.
        for (int i = 0; i < 20; ++i) r.dents.CollisionParticles({1, 2, 3});
        EXPECT_LE(playing(), pool) << "never more than the pool";
        if (pool > 0) {
            EXPECT_EQ(r.dents.contactSparkeList[0]->transform().position(), (pf::Vec3{1, 2, 3}));
        }
        // Counted after the pool exists, so an object created by the hit itself would show up as a
        // difference.
        const size_t objects = r.world.preOrder(true).size();
        r.dents.Collide(*r.car, ControllerRig::hit({0, 0, 0}, {0, 0, -20}, {0, 0, 1}));
        EXPECT_EQ(r.world.preOrder(true).size(), objects) << "sparks come from the pool only";
    }
}

TEST(CrashDentsCollide, CountsHardOrLayerTwelveHitsAndSkipsThoseWithoutAContact) {
    struct Case {
        const char* what;
        float speed;
        int otherLayer;
        bool contact, counts;
    };
    const Case cases[] = {
        {"hard", 10, 0, true, true},
        {"soft", 2, 0, true, false},
        {"soft, layer 12", 2, 12, true, true},
        {"hard without a contact", 10, 0, false, false},
        {"layer 12 without a contact", 10, 12, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerRig r;
        r.dents.DamageInit(*r.car, {&r.wheelMesh->transform()});
        pf::Object* other = r.world.createObject("other");
        other->setLayer(c.otherLayer);
        pf::Collision hit = ControllerRig::hit({0, 0, 0}, {0, 0, -c.speed}, {0, 0, 1});
        // The layer is that of the other object, which the collision reaches through this
        // transform.
        hit.transform = &other->transform();
        if (!c.contact) hit.contacts.clear();
        // The soft hit on layer 12 has to be reported as counted even though its 2 m/s is below
        // what a hard hit needs; this test does not ask whether it leaves a dent.
        EXPECT_EQ(r.dents.Collide(*r.car, hit), c.counts);
        if (!c.contact) {
            EXPECT_EQ(maxOffset(r.now(), r.rest()), 0);
        }
    }
}

TEST(CrashDentsBadData, NoMeshesAZeroRadiusAndAZeroScaleAreHarmless) {
    ControllerRig r;
    r.body->setSharedMesh(nullptr);
    // A scale of 0 has no inverse, so turning a world point into this mesh's own space could
    // divide by zero and spoil its vertices.
    r.wheelMesh->transform().setLocalScale({0, 0, 0});
    r.dents.damageRadius = 0;
    // No wheels are named this time, so the mesh with the zero scale counts as a body mesh and
    // goes through the dent code.
    r.dents.DamageInit(*r.car, {});
    // Added after DamageInit, so this null entry also has no rest shape of its own; the filter
    // list is now longer than what DamageInit saw.
    r.dents.deformableMeshFilters.push_back(nullptr);
    r.dents.Collide(*r.car, ControllerRig::hit({0, 0, 0}, {0, 0, -20}, {0, 0, 1}));
    // The first hit tests the zero radius. The second, with a radius of 1, brings the zero scale
    // into play with vertices that could be in reach.
    r.dents.damageRadius = 1;
    r.dents.Collide(*r.car, ControllerRig::hit({0, 0, 0}, {0, 0, -20}, {0, 0, 1}));
    // The sum is enough to test all three parts, since a NaN or an infinity in one of them makes
    // the sum non-finite too.
    for (const pf::Vec3& p : r.wheelMesh->mesh()->vertices()) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
    r.dents.repairNow = true;
    // Repair goes over the same incomplete data, so it is run once as well, and it must not give
    // the body a mesh.
    r.dents.Damage(1.f / 60);
    EXPECT_EQ(r.body->sharedMesh(), nullptr);
}

}  // namespace
}  // namespace city
