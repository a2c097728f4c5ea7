// People and cars for the seat tests: the character world with the demo people's animator controller
// (it holds every door, seat and exit state the character waits on) and cars built like the generated
// ones: a box body, seats with holding and door points, doors tagged "door". `step` runs frames and
// checks after each one that seats, vehicles and characters agree on who sits where.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/generator/content.h"
#include "tests/characters/man_world.h"
#include "vehicles/sc_vehicle.h"
#include "vehicles/seat_state.h"

namespace city::test {

inline std::shared_ptr<pf::AnimatorController> peopleControllerAsset() {
    std::string error;
    auto c = pf::AnimatorController::create(citygen::peopleController(), error);
    EXPECT_TRUE(c) << error;
    if (c) c->setName("people");
    return c;
}

struct SeatWorld : ManWorld {
    SeatWorld() { controller = peopleControllerAsset(); }

    // A car at the position, facing +z, with its seats (0 the driver's, on the left; 1 beside it).
    sc_vehicle* car(const std::string& name, pf::Vec3 at, int seats = 2) {
        pf::Object* root = world.createObject(name);
        root->setTag("vehicle");
        root->transform().setPosition(at);
        auto* rb = root->addComponent<pf::Rigidbody>();
        rb->mass = 1200;
        auto* box = root->addComponent<pf::BoxCollider>();
        box->center = {0, 0.9f, 0};
        box->size = {1.8f, 1.2f, 4.2f};
        auto* v = root->addComponent<sc_vehicle>();
        for (int s = 0; s < seats; ++s) {
            const std::string n = std::to_string(s);
            auto seat = std::make_shared<ClassVehiclePlace>();
            seat->place_point = child("place_point_" + n, root, citygen::carSeatPosition(s));
            seat->door_point = child("door_point_" + n, root, citygen::carDoorPoint(s));
            pf::Object* door = child("door_" + n, root, citygen::carDoorHinge(s));
            door->setTag("door");
            seat->door = door;
            seat->direction = s % 2;
            v->place.push_back(seat);
        }
        hub->vehicle.push_back(root);
        return v;
    }

    pf::Object* child(const std::string& name, pf::Object* parent, pf::Vec3 local) {
        pf::Object* o = world.createObject(name, &parent->transform());
        o->transform().setLocalPosition(local);
        return o;
    }

    // Where a person stands to get in through the seat's door, in world space.
    static pf::Vec3 doorOf(const sc_vehicle& v, int seat) {
        return v.place[static_cast<size_t>(seat)]->door_point->transform().position();
    }

    // Runs frames, failing at the first one after which the seat records disagree.
    ::testing::AssertionResult step(int n) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            const std::string fault = seat_state::check(world);
            if (!fault.empty()) return ::testing::AssertionFailure() << "frame " << i << ": " << fault;
        }
        return ::testing::AssertionSuccess();
    }

    // Frames until the predicate holds (checking every frame), at most `limit`; false when it never does.
    template <class F>
    ::testing::AssertionResult stepUntil(F done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return ::testing::AssertionSuccess();
            if (auto r = step(1); !r) return r;
        }
        if (done()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not reached in " << limit << " frames";
    }
};

}  // namespace city::test
