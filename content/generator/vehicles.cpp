// Cars: the root (on the ground, facing +z) carries the vehicle component, the body and its box collider;
// children draw the hull, the cabin and the wheels. Each seat has its holding point inside, a standing
// point beside its door and the door itself, a panel tagged "door" hinged at its front edge.
#include <algorithm>
#include <memory>
#include <string>

#include "content/generator/content.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "vehicles/sc_vehicle.h"

namespace citygen {

namespace {

constexpr float kWidth = 1.8f;        // metres, across the hull
constexpr float kLength = 4.2f;       // metres, nose to tail
constexpr float kHullBottom = 0.3f;   // metres above the ground
constexpr float kHullHeight = 0.7f;   // metres
constexpr float kCabinHeight = 0.5f;  // metres, above the hull
constexpr float kWheelRadius = 0.35f;
constexpr float kDoorLength = 1.0f;  // metres, hinge to back edge

}  // namespace

pf::Vec3 carSeatPosition(int seat) {
    const float side = seat % 2 == 0 ? -0.4f : 0.4f;  // even seats on the left (the driver's side)
    const float z = seat < 2 ? 0.2f : -0.7f;
    return {side, kHullBottom + 0.2f, z};
}

pf::Vec3 carDoorHinge(int seat) {
    const float side = seat % 2 == 0 ? -kWidth / 2 : kWidth / 2;
    return {side, kHullBottom + kHullHeight / 2, carSeatPosition(seat).z + kDoorLength / 2};
}

pf::Vec3 carDoorPoint(int seat) {
    const pf::Vec3 seatAt = carSeatPosition(seat);
    return {seatAt.x < 0 ? -kWidth / 2 - 0.6f : kWidth / 2 + 0.6f, 0, seatAt.z};
}

pf::Object* buildCar(Content& c, const CarForm& form, pf::Object* parent, pf::Vec3 position, float yaw) {
    if (form.seats < 0 || form.seats > 4) c.fail("car '" + form.name + "': seats must be 0..4");
    pf::Object* root = c.object(form.name, parent, position, {0, yaw, 0});
    auto* rb = c.add<pf::Rigidbody>(root);
    rb->mass = form.mass;
    auto* box = c.add<pf::BoxCollider>(root);
    const float height = kHullHeight + kCabinHeight;
    box->center = {0, kHullBottom + height / 2, 0};
    box->size = {kWidth, height, kLength};

    c.shape("hull", root, "box", form.paint, {0, kHullBottom + kHullHeight / 2, 0},
            {kWidth, kHullHeight, kLength});
    c.shape("cabin", root, "box", "glass", {0, kHullBottom + kHullHeight + kCabinHeight / 2, -0.3f},
            {kWidth - 0.1f, kCabinHeight, 2.2f});
    const float wheelX = kWidth / 2 - 0.1f, wheelZ = kLength / 2 - 0.75f;
    const char* wheelNames[] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    for (int w = 0; w < 4; ++w) {
        // The cylinder primitive stands on y; turned onto x it rolls along z.
        const pf::Vec3 at{w % 2 == 0 ? -wheelX : wheelX, kWheelRadius, w < 2 ? wheelZ : -wheelZ};
        c.shape(wheelNames[w], root, "cylinder", "lamp_pole", at, {2 * kWheelRadius, 0.12f, 2 * kWheelRadius},
                {0, 0, 90});
    }

    auto* vehicle = c.add<city::sc_vehicle>(root);
    vehicle->police = form.police;
    vehicle->health_max = 1000;
    vehicle->health = 1000;
    vehicle->place_drive = 0;
    for (int s = 0; s < std::min(form.seats, 4); ++s) {
        const std::string n = std::to_string(s);
        auto seat = std::make_shared<city::ClassVehiclePlace>();
        seat->place_point = c.object("place_point_" + n, root, carSeatPosition(s));
        seat->door_point = c.object("door_point_" + n, root, carDoorPoint(s));
        pf::Object* door = c.object("door_" + n, root, carDoorHinge(s));
        door->setTag("door");
        // The panel reaches back from the hinge, so it swings about the door object's y.
        const float outward = s % 2 == 0 ? -0.03f : 0.03f;
        auto* panel = c.add<pf::BoxCollider>(door);
        panel->center = {outward, 0, -kDoorLength / 2};
        panel->size = {0.06f, kHullHeight, kDoorLength};
        c.shape("model", door, "box", form.paint, {outward, 0, -kDoorLength / 2},
                {0.06f, kHullHeight, kDoorLength});
        seat->door = door;
        seat->anim = 0;
        seat->direction = s % 2;  // animator "door_direction": 1 climbs in from the right
        vehicle->place.push_back(seat);
    }
    return root;
}

}  // namespace citygen
