// The scrape sparks: the scene's holder of the two effects, and a vehicle's contacts starting, placing,
// aiming and stopping them.
#include "vehicles/sc_SparksFriction.h"

#include <gtest/gtest.h>

#include "characters/sc_man.h"
#include "platform/math/quat.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "tests/support/game_world.h"
#include "tests/vehicles/vehicle_world.h"
#include "vehicles/ClassVehiclePlace.h"
#include "vehicles/SparksSinglton.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

using test::GameWorld;

struct SparksRig : GameWorld {
    SparksSinglton* holder = nullptr;
    pf::ParticleSystem* sparks = nullptr;
    pf::ParticleSystem* fires = nullptr;
    pf::Object* vehicle = nullptr;
    pf::Rigidbody* body = nullptr;
    sc_SparksFriction* friction = nullptr;

    explicit SparksRig(bool withHolder = true) {
        if (withHolder) {
            pf::Object* h = world.createObject("Sparks");
            holder = h->addComponent<SparksSinglton>();
            sparks = effect("SparksEffect", h);
            fires = effect("FiresEffect", h);
            // The flames get a tilt of their own, so a later test can tell whether aiming the
            // sparks has turned them as well.
            fires->transform().setEulerAngles({-90, 0, 0});
            holder->Sparks = sparks;
            holder->Fires = fires;
        }
        vehicle = world.createObject("Car");
        // A yaw of 30 keeps the car's backward direction off the world axes, so aiming along a
        // fixed axis would be noticed.
        vehicle->transform().setRotation(pf::Quat::euler({0, 30, 0}));
        body = vehicle->addComponent<pf::Rigidbody>();
        // Without gravity the velocity a test sets is not changed by falling during the next
        // frame.
        body->useGravity = false;
        friction = vehicle->addComponent<sc_SparksFriction>();
        friction->SparksSpeed = 10;
        frames(1);
    }

    pf::ParticleSystem* effect(const char* name, pf::Object* parent) {
        pf::Object* o = world.createObject(name, &parent->transform());
        auto* ps = o->addComponent<pf::ParticleSystem>();
        // playOnAwake is cleared after the component has already woken, which is too late to keep
        // it silent. Without the stop, a check for playing would pass on an effect that no contact
        // had started.
        ps->playOnAwake = false;
        ps->stop();  // it woke playing
        return ps;
    }

    // Builds a collision by hand so the tests can call the handlers directly, without a physics
    // step. An empty list gives a collision with no contact points, as used for an exit.
    pf::Collision hit(pf::Object* other, std::initializer_list<pf::Vec3> points) {
        pf::Collision c;
        c.transform = &other->transform();
        for (pf::Vec3 p : points) {
            pf::ContactPoint cp;
            cp.point = p;
            cp.normal = {0, 0, 1};
            c.contacts.push_back(cp);
        }
        return c;
    }
};

TEST(SparksSinglton, IsTheHolderFromItsWakeUntilItGoes) {
    SparksRig r;
    EXPECT_EQ(SparksSinglton::instance.get(), r.holder);
    r.world.destroy(&r.holder->object());
    r.frames(1);
    // instance is static and outlives a world, so it has to be empty once the holder is gone, or
    // the next scene would find a dead one.
    EXPECT_FALSE(SparksSinglton::instance);
}

TEST(SparksFriction, MeasuresTheSpeedOnlyWhileEnabled) {
    SparksRig r;
    EXPECT_EQ(r.friction->CarRigid.get(), r.body);
    // The length of (3, 0, 4) is 5. After disabling, the body moves at 20 and the measured speed
    // must still read 5.
    r.body->velocity = {3, 0, 4};
    r.frames(1);
    EXPECT_NEAR(r.friction->speed, 5, 1e-3f);
    r.friction->setEnabled(false);
    r.body->velocity = {0, 0, 20};
    r.frames(1);
    EXPECT_NEAR(r.friction->speed, 5, 1e-3f) << "a parked vehicle keeps its last speed";
}

TEST(SparksFriction, AStartingContactStartsTheSparksAboveSparksSpeedExceptAgainstAPerson) {
    struct Case {
        const char* what;
        float speed;
        bool person, enabled, starts;
    };
    const Case cases[] = {
        {"above SparksSpeed", 10.5f, false, true, true},
        {"exactly SparksSpeed", 10, false, true, false},
        {"below SparksSpeed", 4, false, true, false},
        {"a person", 30, true, true, false},
        {"while disabled, on the last measured speed", 30, false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SparksRig r;
        pf::Object* other = r.world.createObject("Other");
        if (k.person) {
            // The tag sits on the parent while the collision names the untagged child, as with a
            // limb of a body. The person is found only if the parents are searched too.
            pf::Object* man = r.world.createObject("Man");
            man->setTag("man");
            other->transform().setParent(&man->transform(), false);
        }
        r.friction->setEnabled(k.enabled);
        // Set after the rig's frame and with no frame before the handlers, so the measured speed
        // of the resting body cannot overwrite it. The threshold is 10 and the comparison is
        // strict: 10.5 starts the effects, 10 does not.
        r.friction->speed = k.speed;
        r.friction->onCollisionEnter(r.hit(other, {{1, 0, 2}}));
        EXPECT_EQ(r.sparks->isPlaying(), k.starts);
        EXPECT_EQ(r.fires->isPlaying(), k.starts);
        // Placed at the contact while it lasts, whether or not it started them.
        r.friction->onCollisionStay(r.hit(other, {{1, 0, 2}}));
        EXPECT_EQ(r.sparks->transform().position(), (pf::Vec3{1, 0, 2}));
    }
}

TEST(SparksFriction, EachContactPlacesAndAimsThemAndTheLastOneHolds) {
    SparksRig r;
    pf::Object* wall = r.world.createObject("Wall");
    // The contacts are handled in order, each one moving the effects, so they end at the third
    // point.
    r.friction->onCollisionStay(r.hit(wall, {{1, 0, 0}, {2, 0, 0}, {3, 1, 0}}));
    EXPECT_EQ(r.sparks->transform().position(), (pf::Vec3{3, 1, 0}));
    EXPECT_EQ(r.fires->transform().position(), (pf::Vec3{3, 1, 0}));
    // The car's yaw of 30 less 180 is -150, which is straight behind it. Forward vectors are
    // compared because different angles can describe the same direction.
    const pf::Vec3 backward = pf::Quat::euler({0, 30 - 180, 0}) * pf::Vec3::forward();
    EXPECT_NEAR((r.sparks->transform().forward() - backward).length(), 0, 1e-4f) << "thrown backward";
    const pf::Vec3 firesForward = pf::Quat::euler({-90, 0, 0}) * pf::Vec3::forward();
    EXPECT_NEAR((r.fires->transform().forward() - firesForward).length(), 0, 1e-4f)
        << "the flames keep theirs";
}

TEST(SparksFriction, TheEndOfAnyCollisionStopsThem) {
    SparksRig r;
    pf::Object* wall = r.world.createObject("Wall");
    pf::Object* kerb = r.world.createObject("Kerb");
    r.friction->speed = 20;
    r.friction->onCollisionEnter(r.hit(wall, {{1, 0, 0}}));
    r.friction->onCollisionEnter(r.hit(kerb, {{2, 0, 0}}));
    ASSERT_TRUE(r.sparks->isPlaying());
    // The contacts are not counted: one exit stops both effects although two collisions were
    // started. The exit needs no contact points.
    r.friction->onCollisionExit(r.hit(kerb, {}));
    EXPECT_FALSE(r.sparks->isPlaying()) << "even while the wall still scrapes";
    EXPECT_FALSE(r.fires->isPlaying());
}

TEST(SparksFriction, TheVehicleEnablesItOnlyWhileThePlayerHoldsSeatZero) {
    test::VehicleWorld g;
    pf::Object* o = g.world.createObject("vehicle");
    o->addComponent<pf::Rigidbody>()->useGravity = false;
    auto* friction = o->addComponent<sc_SparksFriction>();
    auto* v = o->addComponent<sc_vehicle>();
    // The seat is added before the first frame, so the vehicle has a place 0 to look at, with
    // nobody in it yet.
    v->place.push_back(std::make_shared<ClassVehiclePlace>());
    g.frames(1);
    EXPECT_EQ(v->sparksFriction_sc.get(), friction) << "found by its name";
    EXPECT_FALSE(friction->enabled()) << "nobody in seat 0";

    pf::Object* driver = g.world.createObject("driver");
    auto* man = driver->addComponent<sc_man>();
    v->place[0]->man = driver;
    // The same man stays in the seat for both checks, so the player flag alone makes the
    // difference. Each change needs a frame for the vehicle to pass it on to the sparks.
    man->player = false;
    g.frames(1);
    EXPECT_FALSE(friction->enabled()) << "someone else drives";
    man->player = true;
    g.frames(1);
    EXPECT_TRUE(friction->enabled());
}

TEST(SparksFriction, ASceneWithoutTheHolderHasNoSparks) {
    SparksRig r(false);
    // Stops the test if a holder from an earlier world is still known, since the handlers would
    // then not be running without one.
    ASSERT_FALSE(SparksSinglton::instance);
    pf::Object* wall = r.world.createObject("Wall");
    // 20 is above the threshold of 10, so the entering contact gets as far as wanting the effects.
    // The three handlers must then cope with there being none.
    r.friction->speed = 20;
    r.friction->onCollisionEnter(r.hit(wall, {{1, 0, 0}}));
    r.friction->onCollisionStay(r.hit(wall, {{1, 0, 0}}));
    r.friction->onCollisionExit(r.hit(wall, {}));
    SUCCEED();
}

}  // namespace
}  // namespace city
