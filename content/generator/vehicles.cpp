// Cars: the root (on the ground, facing +z) carries the vehicle component, the body and its box collider;
// children draw the hull, the cabin and the wheels. Each seat has its holding point inside, a standing
// point beside its door and the door itself, a panel tagged "door" hinged at its front edge.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/generator/content.h"
#include "core/sc_game.h"
#include "platform/math/scalar.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "vehicles/CarColorChager.h"
#include "vehicles/CarDoor.h"
#include "vehicles/sc_car2.h"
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
    // A seated person's hips rest a little above the floor of the hull, the head under the roof.
    return {side, kHullBottom + 0.25f - kPersonHipHeight, z};
}

pf::Vec3 carDoorHinge(int seat) {
    const float side = seat % 2 == 0 ? -kWidth / 2 : kWidth / 2;
    return {side, kHullBottom + kHullHeight / 2, carSeatPosition(seat).z + kDoorLength / 2};
}

pf::Vec3 carDoorPoint(int seat) {
    const pf::Vec3 seatAt = carSeatPosition(seat);
    return {seatAt.x < 0 ? -kWidth / 2 - 0.6f : kWidth / 2 + 0.6f, 0, seatAt.z};
}

namespace {

pf::MeshRenderer* rendererOf(pf::Object* o) {
    return o ? o->getComponent<pf::MeshRenderer>() : nullptr;
}

// What turns the plain car into a geared one: the drive with its clips, the controller child, camera entry,
// lamps, exhaust, fire point and the renderers that burn and take paint.
void gearUp(Content& c, pf::Object* root, city::sc_vehicle& vehicle, pf::Object* body, pf::Object* hull,
            pf::Object* cabin, pf::Object* const (&wheelModels)[4], const std::vector<pf::Object*>& doors) {
    root->setTag("vehicle");
    c.object("controller", root, {0, kHullBottom + kHullHeight, 0});
    pf::Object* bumperFront = c.shape("bumper_front", body, "box", "gun_metal",
                                      {0, kHullBottom + 0.15f, kLength / 2 + 0.05f}, {kWidth, 0.2f, 0.1f});
    pf::Object* bumperBack = c.shape("bumper_back", body, "box", "gun_metal",
                                     {0, kHullBottom + 0.15f, -kLength / 2 - 0.05f}, {kWidth, 0.2f, 0.1f});
    pf::Object* roof =
        c.shape("roof", body, "box", "container",
                {0, kHullBottom + kHullHeight + kCabinHeight + 0.02f, -0.3f}, {kWidth - 0.2f, 0.04f, 2.0f});

    vehicle.max_speed = 120;
    vehicle.camera_type = {city::ClassCamera{}};
    vehicle.fire_ob = c.tpl("car_fire");
    vehicle.fire_point = c.object("fire_point", root, {0, kHullBottom + kHullHeight, kLength / 2 - 0.6f});
    pf::Object* brake = c.object("lights", root);
    pf::Object* back = c.object("lightsBack", root);
    for (float x : {-kWidth / 2 + 0.25f, kWidth / 2 - 0.25f}) {
        c.shape("brake_lamp", brake, "box", "lamp_brake", {x, kHullBottom + 0.5f, -kLength / 2 - 0.01f},
                {0.3f, 0.12f, 0.04f});
        c.shape("reverse_lamp", back, "box", "lamp_light", {x, kHullBottom + 0.35f, -kLength / 2 - 0.01f},
                {0.15f, 0.08f, 0.04f});
    }
    brake->setActive(false);
    back->setActive(false);
    vehicle.lights = brake;
    vehicle.lightsBack = back;
    vehicle.Exhaustes = {c.shape("exhaust", body, "cylinder", "gun_metal",
                                 {kWidth / 2 - 0.35f, kHullBottom + 0.05f, -kLength / 2 - 0.1f},
                                 {0.08f, 0.1f, 0.08f}, {90, 0, 0})};
    for (pf::Object* o : {hull, cabin, roof})
        if (pf::MeshRenderer* r = rendererOf(o)) vehicle.Renderer.push_back(r);
    for (pf::Object* d : doors)
        if (pf::MeshRenderer* r = rendererOf(d)) vehicle.Renderer.push_back(r);

    auto* drive = c.add<city::sc_car2>(root);
    drive->wheelFL = wheelModels[0];
    drive->wheelFR = wheelModels[1];
    drive->wheelBL = wheelModels[2];
    drive->wheelBR = wheelModels[3];
    drive->wheelRadius = kWheelRadius;
    drive->sound_engine_start = c.clip("engine_start");
    drive->sound_engine_stop = c.clip("engine_stop");
    drive->sound_gear = c.clip("engine_gear");
    drive->color_detal = {bumperFront, bumperBack};

    auto* paint = c.add<city::CarColorChager>(root);
    if (pf::MeshRenderer* r = rendererOf(roof)) {
        paint->Renderer = {r};
        paint->NumbersMaterials = {0};
    }
}

}  // namespace

std::vector<float> engineTone(std::string_view name, float seconds, float f0, float f1, float rough) {
    const int n = static_cast<int>(seconds * static_cast<float>(kSampleRate));
    std::vector<float> out(static_cast<size_t>(n));
    uint64_t state = seedOf(name) | 1;
    float phase = 0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float f = f0 + (f1 - f0) * t;
        phase += f / static_cast<float>(kSampleRate);
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const float noise = static_cast<float>(state % 2001) / 1000.f - 1.f;
        float v = 0.5f * std::sin(2 * pf::kPi * phase) + 0.3f * std::sin(4 * pf::kPi * phase) +
                  0.15f * std::sin(6 * pf::kPi * phase) + rough * noise;
        const float edge = std::min({1.f, t * 20, (1 - t) * 20});
        out[static_cast<size_t>(i)] = 0.6f * v * edge;
    }
    return out;
}

void makeVehicles(Content& c) {
    c.addMaterial("car_red", {0.72f, 0.08f, 0.08f, 1});
    c.addMaterial("car_blue", {0.10f, 0.22f, 0.68f, 1});
    c.addMaterial("car_white", {0.90f, 0.90f, 0.88f, 1});
    c.addMaterial("burnt_car", {0.07f, 0.06f, 0.06f, 1});
    c.addMaterial("lamp_brake", {0.90f, 0.05f, 0.05f, 1});
    c.addMaterial("car_fire", {1.00f, 0.45f, 0.05f, 1});
    c.addClip("engine_start", engineTone("engine_start", 0.8f, 40, 95, 0.25f));
    c.addClip("engine_stop", engineTone("engine_stop", 0.5f, 90, 30, 0.15f));
    c.addClip("engine_gear", engineTone("engine_gear", 1.0f, 80, 80, 0.1f));

    pf::Object* fire = c.object("car_fire");
    c.shape("flame", fire, "sphere", "car_fire", {0, 0.4f, 0}, {0.8f, 0.9f, 0.8f});
    c.addTemplate("car_fire", fire);
}

std::vector<pf::Object*> buildStreetCars(Content& c, float kerbZ, float centreX) {
    // Parked against the kerb on both lanes of the street south of the player's block; the player's own
    // car faces his front door.
    struct Parked {
        const char* name;
        const char* paint;
        float x;     // metres from the block's centre along the street
        bool north;  // the lane by the player's pavement, heading east
    };
    const Parked parked[] = {
        {"car2_player", "car_red", -8, true},     {"car2_red_1", "car_red", 4, true},
        {"car2_blue_1", "car_blue", 14, true},    {"car2_white_1", "car_white", -14, false},
        {"car2_red_2", "car_red", -3, false},     {"car2_blue_2", "car_blue", 7, false},
        {"car2_white_2", "car_white", 16, false},
    };
    std::vector<pf::Object*> cars;
    for (const Parked& p : parked) {
        CarForm form;
        form.name = p.name;
        form.paint = p.paint;
        form.geared = true;
        const float z = p.north ? kerbZ - 2.5f : kerbZ - 7.5f;
        cars.push_back(buildCar(c, form, nullptr, {centreX + p.x, 0, z}, p.north ? 90.f : 270.f));
    }
    return cars;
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

    // A geared car draws under "body", its wheels under "body/wheels", and has the child "controller". A
    // car-controller car draws under "chassis", which its controller tilts, with the wheels beside it under
    // "wheels", as the controller turns them apart from the body.
    pf::Object* body = form.geared       ? c.object("body", root)
                       : form.controlled ? c.object("chassis", root)
                                         : root;
    pf::Object* wheelsRoot = form.geared       ? c.object("wheels", body)
                             : form.controlled ? c.object("wheels", root)
                                               : root;
    pf::Object* hull = c.shape("hull", body, "box", form.paint, {0, kHullBottom + kHullHeight / 2, 0},
                               {kWidth, kHullHeight, kLength});
    pf::Object* cabin =
        c.shape("cabin", body, "box", "glass", {0, kHullBottom + kHullHeight + kCabinHeight / 2, -0.3f},
                {kWidth - 0.1f, kCabinHeight, 2.2f});
    const float wheelX = kWidth / 2 - 0.1f, wheelZ = kLength / 2 - 0.75f;
    const char* wheelNames[] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    const char* gearedWheelNames[] = {"wheelFL", "wheelFR", "wheelBL", "wheelBR"};
    pf::Object* wheelModels[4] = {};
    for (int w = 0; w < 4; ++w) {
        const pf::Vec3 at{w % 2 == 0 ? -wheelX : wheelX, kWheelRadius, w < 2 ? wheelZ : -wheelZ};
        pf::Object* wheel = c.object(form.geared ? gearedWheelNames[w] : wheelNames[w], wheelsRoot, at);
        // The cylinder primitive stands on y; turned onto x (on a child, so the wheel's own spin and steer
        // angles stay free) it rolls along z.
        c.shape("tyre", wheel, "cylinder", "lamp_pole", {}, {2 * kWheelRadius, 0.12f, 2 * kWheelRadius},
                {0, 0, 90});
        wheelModels[w] = wheel;
    }

    auto* vehicle = c.add<city::sc_vehicle>(root);
    vehicle->police = form.police;
    vehicle->health_max = 1000;
    vehicle->health = 1000;
    vehicle->place_drive = 0;
    std::vector<pf::Object*> paintedDoors;
    for (int s = 0; s < std::min(form.seats, 4); ++s) {
        const std::string n = std::to_string(s);
        auto seat = std::make_shared<city::ClassVehiclePlace>();
        seat->place_point = c.object("place_point_" + n, root, carSeatPosition(s));
        // The cars with swinging doors stand whoever gets out clear of the door's swing (1 m about its
        // front hinge), so the closing door does not sweep him against the body.
        pf::Vec3 stand = carDoorPoint(s);
        if (form.geared || form.controlled) stand.x += stand.x < 0 ? -0.6f : 0.6f;
        seat->door_point = c.object("door_point_" + n, root, stand);
        pf::Object* door = c.object("door_" + n, root, carDoorHinge(s));
        door->setTag("door");
        // The panel reaches back from the hinge, so it swings about the door object's y.
        const float outward = s % 2 == 0 ? -0.03f : 0.03f;
        auto* panel = c.add<pf::BoxCollider>(door);
        panel->center = {outward, 0, -kDoorLength / 2};
        panel->size = {0.06f, kHullHeight, kDoorLength};
        pf::Object* doorModel = c.shape("model", door, "box", form.paint, {outward, 0, -kDoorLength / 2},
                                        {0.06f, kHullHeight, kDoorLength});
        seat->door = door;
        if (form.geared || form.controlled) {
            auto* hinge = c.add<city::CarDoor>(door);
            hinge->OpeningTime = 0.4f;
            hinge->PauseTime = 1.2f;
            hinge->ClosingTime = 0.4f;
            // Hinged at the front edge: a positive yaw swings the back edge out to the left.
            hinge->RotatingAngel = {0, s % 2 == 0 ? 70.f : -70.f, 0};
            paintedDoors.push_back(doorModel);
        }
        seat->anim = 0;
        seat->direction = s % 2;  // animator "door_direction": 1 climbs in from the right
        vehicle->place.push_back(seat);
    }
    if (form.geared) gearUp(c, root, *vehicle, body, hull, cabin, wheelModels, paintedDoors);
    return root;
}

}  // namespace citygen
