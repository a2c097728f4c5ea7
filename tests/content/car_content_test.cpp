// The generated car as the game loads it: its body and collider, the seats with their points and doors,
// each where the builder says in the car's frame, wherever the car is placed.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/quat.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "tests/support/car_fixture.h"

namespace city {
namespace {

// Builds cars through CarFixture and compares the loaded objects with the positions that the
// citygen functions give. The placement test turns each car-frame point by the car's yaw, adds the
// car's position and compares the result with the world position, axis by axis, to within 1e-4. A
// separate test checks the frame points themselves without loading a car, so a wrong layout and a
// wrong placement show up in different tests. The fixture reports generator failures through
// error(), which the tests read before they call make().
void expectNear(pf::Vec3 a, pf::Vec3 b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST(CarContent, LoadsWithItsBodyColliderAndFourSeatsWithDoors) {
    test::CarFixture f;
    ASSERT_EQ(f.error(), "");
    sc_vehicle* v = f.make();
    ASSERT_NE(v, nullptr);
    pf::Object& car = v->object();
    ASSERT_NE(car.getComponent<pf::Rigidbody>(), nullptr);
    EXPECT_FLOAT_EQ(car.getComponent<pf::Rigidbody>()->mass, 1200);
    EXPECT_NE(car.getComponent<pf::BoxCollider>(), nullptr);
    EXPECT_FALSE(v->police);
    EXPECT_EQ(v->place_drive, 0);

    ASSERT_EQ(v->place.size(), 4u);
    // The index s is also the suffix in the object names: seat 2 must own place_point_2,
    // door_point_2 and door_2.
    for (size_t s = 0; s < v->place.size(); ++s) {
        const auto& seat = v->place[s];
        ASSERT_NE(seat, nullptr) << s;
        const std::string n = std::to_string(s);
        ASSERT_NE(seat->place_point.get(), nullptr) << s;
        ASSERT_NE(seat->door_point.get(), nullptr) << s;
        ASSERT_NE(seat->door.get(), nullptr) << s;
        EXPECT_EQ(seat->place_point->name(), "place_point_" + n);
        EXPECT_EQ(seat->door_point->name(), "door_point_" + n);
        EXPECT_EQ(seat->door->name(), "door_" + n);
        // Every point belongs to this copy of the car.
        for (pf::Object* p : {seat->place_point.get(), seat->door_point.get(), seat->door.get()})
            EXPECT_EQ(p->transform().parent(), &car.transform()) << p->name();
        EXPECT_TRUE(seat->door->compareTag("door")) << s;
        EXPECT_NE(seat->door->getComponent<pf::BoxCollider>(), nullptr) << s;
        EXPECT_EQ(seat->door_point2.get(), nullptr) << s;
        EXPECT_EQ(seat->man.get(), nullptr) << s;
        EXPECT_FALSE(seat->use) << s;
        EXPECT_TRUE(seat->can_use) << s;
        EXPECT_EQ(seat->anim, 0) << s;
        // Even seats are on the left and get 0, odd ones are on the right and get 1, so seats 0 to
        // 3 read 0, 1, 0, 1.
        EXPECT_EQ(seat->direction, static_cast<int>(s % 2)) << s;
    }
}

TEST(CarContent, SeatsAndDoorsSitBesideTheirSideWhereverTheCarStands) {
    struct Case {
        const char* what;
        pf::Vec3 position;
        float yaw;  // degrees
    };
    const Case cases[] = {
        {"at the origin", {}, 0}, {"moved and turned", {10, 0, -4}, 90}, {"reversed", {-3, 2, 7}, 180}};
    for (const Case& c : cases) {
        // Each case has its own fixture, so no car from an earlier case is present.
        test::CarFixture f;
        ASSERT_EQ(f.error(), "");
        sc_vehicle* v = f.make(c.position, c.yaw);
        ASSERT_NE(v, nullptr);
        // Rotation comes first and the offset second. For the reversed case a frame point (x, y,
        // z) must land at (-3 - x, 2 + y, 7 - z).
        const pf::Quat turn = pf::Quat::euler({0, c.yaw, 0});
        for (size_t s = 0; s < v->place.size(); ++s) {
            const auto& seat = v->place[s];
            const int i = static_cast<int>(s);
            const std::string what = std::string(c.what) + ", seat " + std::to_string(s);
            expectNear(seat->place_point->transform().position(),
                       c.position + turn * citygen::carSeatPosition(i), what + " place point");
            expectNear(seat->door_point->transform().position(), c.position + turn * citygen::carDoorPoint(i),
                       what + " door point");
            expectNear(seat->door->transform().position(), c.position + turn * citygen::carDoorHinge(i),
                       what + " door");
        }
    }
}

TEST(CarContent, EachSeatsPointsAreOnItsSide) {
    // In the car's frame: the driver sits front left, the standing points are on the ground outside the
    // hull on the seat's side, and each door is between its seat and its standing point.
    for (int s = 0; s < 4; ++s) {
        const pf::Vec3 seat = citygen::carSeatPosition(s), door = citygen::carDoorHinge(s),
                       stand = citygen::carDoorPoint(s);
        // Left is negative x. Multiplying by side makes both sides pass the same test: an x of
        // -0.4 on seat 0 becomes 0.4, and so does 0.4 on seat 1.
        const float side = s % 2 == 0 ? -1.f : 1.f;
        EXPECT_GT(seat.x * side, 0) << s;
        EXPECT_GT(stand.x * side, 0) << s;
        // Distances from the centre line must grow from seat to door to standing point, whichever
        // side it is.
        EXPECT_GT(std::abs(door.x), std::abs(seat.x)) << s;
        EXPECT_GT(std::abs(stand.x), std::abs(door.x)) << s;
        EXPECT_FLOAT_EQ(stand.y, 0) << s;
    }
    // Seats 0 and 2 are both on the left, so comparing their z shows that the front of the car
    // points along +z.
    EXPECT_GT(citygen::carSeatPosition(0).z, citygen::carSeatPosition(2).z) << "front seats ahead";
}

TEST(CarContent, FormChoosesSeatsPaintAndPolice) {
    citygen::CarForm form;
    form.seats = 2;
    form.police = true;
    form.paint = "building_police";
    test::CarFixture f(form);
    ASSERT_EQ(f.error(), "");
    sc_vehicle* v = f.make();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->police);
    EXPECT_EQ(v->place.size(), 2u);
    // Numbering starts at 0, so a car with two seats ends at door_1.
    EXPECT_EQ(v->object().transform().find("door_2"), nullptr);
}

TEST(CarContent, MoreThanFourSeatsFailTheGenerator) {
    citygen::CarForm form;
    // One more than the highest number allowed.
    form.seats = 5;
    test::CarFixture f(form);
    // Looks for the message anywhere in the error text, so other words may surround it. No car is
    // made in this case.
    EXPECT_NE(f.error().find("car 'vehicle': seats must be 0..4"), std::string::npos) << f.error();
}

}  // namespace
}  // namespace city
