// A car driven into a person: above the strong-impact speed the person is thrown and hurt and the driver
// is marked wanted; below it a car without the car controller's speed reading does nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "characters/sc_RagDoll1.h"
#include "characters/sc_man.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "tests/support/car_fixture.h"
#include "vehicles/sc_vehicle.h"

namespace city::test {
namespace {

struct HitWorld {
    CarFixture fx;
    sc_vehicle* car = nullptr;
    sc_man* person = nullptr;
    sc_man* driver = nullptr;

    HitWorld() {
        pf::World& w = fx.g.world;
        pf::Object* ground = w.createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<pf::BoxCollider>()->size = {200, 1, 200};

        pf::Object* o = w.createObject("walker");
        o->setTag("man");
        auto* rb = o->addComponent<pf::Rigidbody>();
        rb->mass = 70;
        rb->constraints = pf::kFreezeRotation;
        auto* capsule = o->addComponent<pf::CapsuleCollider>();
        capsule->center = {0, 1, 0};
        capsule->radius = 0.3f;
        capsule->height = 2;
        o->addComponent<sc_RagDoll1>();
        person = o->addComponent<sc_man>();

        car = fx.make({0, 0, -8});
        pf::Object* d = w.createObject("driver");
        driver = d->addComponent<sc_man>();
        if (car && !car->place.empty()) car->place[0]->man = d;
        fx.g.frames(5);
    }

    // Drives the car along +z at `speed` (m/s) for up to 2 s or until the person is hit.
    void drive(float speed) {
        auto* rb = car->getComponent<pf::Rigidbody>();
        for (int i = 0; i < 120 && !person->rag_doll && person->health == 100; ++i) {
            rb->setVelocity({0, rb->getVelocity().y, speed});
            fx.g.frames(1);
        }
    }
};

TEST(ManVehicleHit, ACarAboveTheStrongImpactSpeedThrowsAndHurtsThePersonAndMarksItsDriver) {
    HitWorld h;
    ASSERT_TRUE(h.fx.error().empty()) << h.fx.error();
    ASSERT_NE(h.car, nullptr);
    h.drive(20);  // (20 m/s)^2 = 400, above 200
    EXPECT_TRUE(h.person->rag_doll);
    EXPECT_TRUE(h.person->_ragDoll->active);
    EXPECT_LT(h.person->health, 100);
    EXPECT_GT(h.person->health, 0) << "a hit of about 80 leaves a survivor";
    EXPECT_EQ(h.person->killer.get(), &h.driver->object());
    EXPECT_TRUE(h.driver->danger) << "the driver of a car that runs a person over is wanted";
    EXPECT_FLOAT_EQ(h.driver->wanted_score, 0) << "marked, not scored";
}

TEST(ManVehicleHit, SlowerCarsWithoutTheCarControllersSpeedDoNothing) {
    for (const float speed : {10.f, 5.f}) {  // 100 and 25 (m/s)^2: the medium band and below it
        HitWorld h;
        ASSERT_NE(h.car, nullptr);
        h.drive(speed);
        EXPECT_FALSE(h.person->rag_doll) << speed;
        EXPECT_EQ(h.person->health, 100) << speed;
        EXPECT_FALSE(h.driver->danger) << speed;
    }
}

TEST(ManVehicleHit, ADriverlessCarThrowsAndHurtsWithoutMarkingAnybody) {
    HitWorld h;
    ASSERT_NE(h.car, nullptr);
    h.car->place[0]->man = nullptr;
    h.drive(20);
    EXPECT_TRUE(h.person->rag_doll);
    EXPECT_LT(h.person->health, 100);
    EXPECT_FALSE(h.person->killer);
    EXPECT_FALSE(h.driver->danger);
}

}  // namespace
}  // namespace city::test
