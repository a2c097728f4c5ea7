// The car-controller cars the city's traffic is made of: the plain car form (seats, doors, body box) with
// the wheel-collider controller on the root, a wheel collider on its own child per wheel beside the drawn
// wheels, the centre of mass and the tilting chassis that carries the body, the driving-camera settings,
// the controller's clips and its smoke and spark templates. Parked copies stand on the street south of
// the player's block, east of the geared cars.
#include <cmath>
#include <string>
#include <vector>

#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/KelvoMobileButtons.h"
#include "carcontroller/KelvoSkidmarks.h"
#include "carcontroller/KelvoUIController.h"
#include "carcontroller/KelvoWheelCollider.h"
#include "content/generator/content.h"
#include "platform/gui/ui.h"
#include "platform/math/curve.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/runtime/random.h"
#include "player/KelvoCarCameraConfig.h"
#include "vehicles/SparksSinglton.h"
#include "vehicles/sc_SparksFriction.h"
#include "vehicles/sc_vehicle.h"

namespace citygen {

namespace {

constexpr float kWheelRadius = 0.35f;     // metres
constexpr float kSuspension = 0.2f;       // metres of travel
constexpr float kWheelColliderY = 0.45f;  // metres above the root: the wheel rests half its travel lower
constexpr float kGearSpeeds[] = {30, 60, 90, 130, 170, 220};  // `speed` units (m/s x 3)

// A loop of `seconds` (rounded to whole cycles of f Hz, so it repeats without a seam) of a few harmonics
// and low-passed seeded noise (`rough` 0..1).
std::vector<float> loopTone(std::string_view name, float seconds, float f, float rough) {
    const float cycles = std::max(1.f, std::round(seconds * f));
    const int n = static_cast<int>(std::round(cycles / f * static_cast<float>(kSampleRate)));
    std::vector<float> out(static_cast<size_t>(n));
    pf::Random rng(seedOf(name));
    float y = 0;
    for (int i = 0; i < n; ++i) {
        const float phase = cycles * static_cast<float>(i) / static_cast<float>(n);
        y += 0.1f * (rng.value() * 2 - 1 - y);
        const float v = 0.5f * std::sin(2 * pf::kPi * phase) + 0.25f * std::sin(4 * pf::kPi * phase) +
                        0.12f * std::sin(6 * pf::kPi * phase);
        out[static_cast<size_t>(i)] = 0.6f * ((1 - rough) * v + rough * 3 * y);
    }
    return out;
}

// Noise whose brightness `smooth` (0..1) colours it, over a squeal at f Hz (0: none), looping.
std::vector<float> loopNoise(std::string_view name, float seconds, float smooth, float f, float squeal) {
    const int n = static_cast<int>(seconds * static_cast<float>(kSampleRate));
    std::vector<float> out(static_cast<size_t>(n));
    pf::Random rng(seedOf(name));
    float y = 0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kSampleRate);
        y += smooth * (rng.value() * 2 - 1 - y);
        out[static_cast<size_t>(i)] = 0.5f * y + (f > 0 ? squeal * std::sin(2 * pf::kPi * f * t) : 0.f);
    }
    // The ends meet: the last 20 ms fade into the first.
    const int blend = std::min(n / 2, kSampleRate / 50);
    for (int i = 0; i < blend; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(blend);
        float& tail = out[static_cast<size_t>(n - blend) + static_cast<size_t>(i)];
        tail = tail * (1 - w) + out[static_cast<size_t>(i)] * w;
    }
    return out;
}

// A hit: a burst of noise dying away with a low thud under it.
std::vector<float> crash(std::string_view name, float seconds) {
    const int n = static_cast<int>(seconds * static_cast<float>(kSampleRate));
    std::vector<float> out(static_cast<size_t>(n));
    pf::Random rng(seedOf(name));
    float y = 0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kSampleRate);
        y += 0.5f * (rng.value() * 2 - 1 - y);
        const float v = y * std::exp(-8 * t) + 0.6f * std::sin(2 * pf::kPi * 55 * t) * std::exp(-12 * t);
        out[static_cast<size_t>(i)] = 0.8f * v * std::min(1.f, t / 0.002f);
    }
    return out;
}

pf::ParticleSystem* particles(Content& c, pf::Object* o, pf::Color color, float rate, float life, float speed,
                              float size, int most, float gravity) {
    auto* p = c.add<pf::ParticleSystem>(o);
    p->playOnAwake = false;
    p->rateOverTime = rate;
    p->startLifetime = life;
    p->startSpeed = speed;
    p->startSize = size;
    p->startColor = color;
    p->maxParticles = most;
    p->gravityModifier = gravity;
    p->simulationSpace = pf::ParticleSimulationSpace::World;
    return p;
}

// The smoke of slipping wheels and the sparks of a scrape: particle systems that the controller places
// and switches; they do not play on their own.
void makeEffects(Content& c) {
    pf::Object* asphalt = c.object("wheelSlipAsphalt");
    particles(c, asphalt, {0.85f, 0.85f, 0.85f, 0.6f}, 30, 1.5f, 0.6f, 0.8f, 60, -0.05f);
    c.addTemplate("wheelSlipAsphalt", asphalt);
    pf::Object* sand = c.object("wheelSlipSand");
    particles(c, sand, {0.76f, 0.64f, 0.42f, 0.7f}, 40, 1.2f, 1.0f, 0.7f, 60, 0.1f);
    c.addTemplate("wheelSlipSand", sand);
    pf::Object* puff = c.object("skidSmoke");
    auto* p = particles(c, puff, {0.8f, 0.8f, 0.8f, 0.5f}, 0, 1.0f, 0.4f, 0.6f, 40, -0.05f);
    p->loop = false;
    c.addTemplate("skidSmoke", puff);
    pf::Object* sparks = c.object("contactSparkle");
    auto* s = particles(c, sparks, {1.0f, 0.8f, 0.3f, 1}, 0, 0.4f, 4, 0.04f, 30, 1);
    s->loop = false;
    s->shapeAngle = 40;
    c.addTemplate("contactSparkle", sparks);
    pf::Object* fire = c.object("contactFire");
    auto* f = particles(c, fire, {1.0f, 0.45f, 0.05f, 0.8f}, 0, 0.6f, 1.5f, 0.25f, 20, -0.2f);
    f->loop = false;
    c.addTemplate("contactFire", fire);
}

// Torque factor by `speed` for gear g: flat to a little above the gear's speed, then falling to nothing,
// each gear a little weaker than the one below.
pf::Curve torqueCurve(size_t g) {
    const float top = kGearSpeeds[g];
    const float peak = 1 - 0.08f * static_cast<float>(g);
    pf::Curve curve;
    curve.addKey(0, peak);
    curve.addKey(top * 1.2f, peak);
    curve.addKey(top * 1.4f, 0);
    return curve;
}

}  // namespace

void makeTrafficCars(Content& c) {
    c.addPhysicMaterial("KelvoGrassPhysics", 0.5f, 0);
    c.addPhysicMaterial("KelvoSandPhysics", 0.4f, 0);
    c.addMaterial("grass_patch", {0.30f, 0.55f, 0.22f, 1});
    c.addMaterial("sand_patch", {0.80f, 0.70f, 0.48f, 1});
    c.addMaterial("skidmarks", {0.05f, 0.05f, 0.05f, 0.9f}, "Lines/Default");
    c.addClip("traffic_engine_on", loopTone("traffic_engine_on", 0.5f, 60, 0.2f));
    c.addClip("traffic_engine_off", loopTone("traffic_engine_off", 0.5f, 32, 0.35f));
    c.addClip("traffic_wind", loopNoise("traffic_wind", 1.5f, 0.04f, 0, 0));
    c.addClip("traffic_brake", loopNoise("traffic_brake", 1.0f, 0.6f, 1800, 0.15f));
    c.addClip("traffic_skid_asphalt", loopNoise("traffic_skid_asphalt", 1.0f, 0.5f, 950, 0.35f));
    c.addClip("traffic_skid_grass", loopNoise("traffic_skid_grass", 1.0f, 0.15f, 0, 0));
    c.addClip("traffic_skid_sand", loopNoise("traffic_skid_sand", 1.0f, 0.3f, 0, 0));
    c.addClip("traffic_engine_start", engineTone("traffic_engine_start", 1.0f, 35, 90, 0.3f));
    c.addClip("traffic_gear", engineTone("traffic_gear", 0.15f, 300, 200, 0.5f));
    c.addClip("traffic_crash", crash("traffic_crash", 0.8f));
    makeEffects(c);
    for (const char* colour : {"red", "blue", "white"}) {
        const std::string name = std::string("traffic_car_") + colour;
        c.addTemplate(name, buildTrafficCar(c, name, ("car_" + std::string(colour)).c_str()));
    }
}

const std::vector<std::string>& trafficCarTemplates() {
    static const std::vector<std::string> names{"traffic_car_red", "traffic_car_blue", "traffic_car_white"};
    return names;
}

pf::Object* buildTrafficCar(Content& c, const std::string& name, const char* paint, pf::Object* parent,
                            pf::Vec3 position, float yaw) {
    CarForm form;
    form.name = name;
    form.paint = paint;
    form.controlled = true;
    pf::Object* root = buildCar(c, form, parent, position, yaw);
    root->setTag("vehicle");
    auto* vehicle = root->getComponent<city::sc_vehicle>();
    pf::Transform* body = root->transform().find("chassis");
    if (!vehicle || !body) {
        c.fail("traffic car '" + name + "': the car form lacks its vehicle component or its chassis");
        return root;
    }
    pf::Object* chassis = &body->object();

    // ---- the vehicle side: camera entry, fire, lamps, exhaust, what burns ----
    vehicle->max_speed = 120;
    vehicle->camera_type = {city::ClassCamera{}};
    vehicle->fire_ob = c.tpl("car_fire");
    vehicle->fire_point = c.object("fire_point", root, {0, 1.0f, 1.5f});
    pf::Object* brake = c.object("lights", chassis);
    pf::Object* back = c.object("lightsBack", chassis);
    for (float x : {-0.65f, 0.65f}) {
        c.shape("brake_lamp", brake, "box", "lamp_brake", {x, 0.8f, -2.11f}, {0.3f, 0.12f, 0.04f});
        c.shape("reverse_lamp", back, "box", "lamp_light", {x, 0.65f, -2.11f}, {0.15f, 0.08f, 0.04f});
    }
    brake->setActive(false);
    back->setActive(false);
    vehicle->lights = brake;
    vehicle->lightsBack = back;
    vehicle->Exhaustes = {c.shape("exhaust", chassis, "cylinder", "gun_metal", {0.55f, 0.35f, -2.2f},
                                  {0.08f, 0.1f, 0.08f}, {90, 0, 0})};
    for (const char* part : {"chassis/hull", "chassis/cabin"})
        if (pf::Transform* t = root->transform().find(part))
            if (auto* r = t->object().getComponent<pf::MeshRenderer>()) vehicle->Renderer.push_back(r);
    for (const auto& seat : vehicle->place)
        if (seat && seat->door)
            if (auto* r = seat->door->getComponentInChildren<pf::MeshRenderer>())
                vehicle->Renderer.push_back(r);

    // Scrape sparks while the player drives; the vehicle component lets the wheels lay skid marks only on
    // a car that carries them.
    c.add<city::sc_SparksFriction>(root)->SparksSpeed = 5;

    // ---- the controller ----
    auto* car = c.add<city::KelvoCarControllerV2>(root);
    car->canControl = false;  // parked: nobody drives it until someone takes the wheel
    car->_mobileControllerType = 0;
    car->autoFindButtons = true;
    car->dashBoard = false;
    car->steeringWheelControl = false;
    car->totalGears = 6;
    car->gearSpeed.assign(std::begin(kGearSpeeds), std::end(kGearSpeeds));
    for (size_t g = 0; g < std::size(kGearSpeeds); ++g) car->engineTorqueCurve.push_back(torqueCurve(g));
    car->maxspeed = 220;
    car->useAccelerometerForSteer = false;
    car->demoGUI = false;
    car->engineStartClip = c.clip("traffic_engine_start");
    car->gearShiftingClips = {c.clip("traffic_gear")};
    car->engineClipOn = c.clip("traffic_engine_on");
    car->engineClipOff = c.clip("traffic_engine_off");
    car->asphaltSkidClip = c.clip("traffic_skid_asphalt");
    car->grassSkidClip = c.clip("traffic_skid_grass");
    car->sandSkidClip = c.clip("traffic_skid_sand");
    car->windClip = c.clip("traffic_wind");
    car->brakeClip = c.clip("traffic_brake");
    car->crashClips = {c.clip("traffic_crash")};
    car->wheelSlipAsphalt = c.tpl("wheelSlipAsphalt");
    car->wheelSlipSand = c.tpl("wheelSlipSand");
    car->contactSparkle = c.tpl("contactSparkle");

    struct Corner {
        const char* collider;
        const char* mesh;
        float x, z;
        pf::Ref<pf::WheelCollider>* col;
        pf::Ref<pf::Object>* model;
    };
    const Corner corners[] = {
        {"FrontLeftWheel", "wheels/wheel_fl", -0.8f, 1.35f, &car->FrontLeftWheelCollider,
         &car->FrontLeftWheelTransform},
        {"FrontRightWheel", "wheels/wheel_fr", 0.8f, 1.35f, &car->FrontRightWheelCollider,
         &car->FrontRightWheelTransform},
        {"RearLeftWheel", "wheels/wheel_rl", -0.8f, -1.35f, &car->RearLeftWheelCollider,
         &car->RearLeftWheelTransform},
        {"RearRightWheel", "wheels/wheel_rr", 0.8f, -1.35f, &car->RearRightWheelCollider,
         &car->RearRightWheelTransform},
    };
    pf::Object* colliders = c.object("wheel_colliders", root);
    for (const Corner& k : corners) {
        pf::Object* w = c.object(k.collider, colliders, {k.x, kWheelColliderY, k.z});
        auto* wc = c.add<pf::WheelCollider>(w);
        wc->radius = kWheelRadius;
        wc->suspensionDistance = kSuspension;
        wc->mass = 20;
        *k.col = wc;
        // Its grip off the road and its skid marks; it finds its car and the skid-mark mesh at start.
        c.add<city::KelvoWheelCollider>(w);
        pf::Transform* mesh = root->transform().find(k.mesh);
        if (!mesh) {
            c.fail("traffic car '" + name + "': no wheel model '" + k.mesh + "'");
            continue;
        }
        *k.model = &mesh->object();
    }
    car->COM = c.object("COM", root, {0, 0.5f, 0});
    car->chassis = chassis;

    // ---- the driving camera: two follow views and two fixed points (the bonnet and the tail) ----
    auto* view = c.add<city::KelvoCarCameraConfig>(root);
    pf::Object* points = c.object("CamPoints", root);
    c.object("front", points, {0, 1.35f, 1.0f}, {5, 0, 0});
    c.object("back", points, {0, 1.35f, -1.9f}, {5, 180, 0});
    view->CamPointsParant = points;
    auto param = [](float height, float side, float aim, float distance) {
        city::ParametresCamera p;
        p.HaightCam = height;
        p.XAxis = side;
        p.ViewHaight = aim;
        p.Distance = distance;
        return p;
    };
    view->ParamCar = {param(2, 0, 1, -6), param(3, 0, 0.5f, -9)};
    return root;
}

std::vector<pf::Object*> buildParkedTrafficCars(Content& c, float kerbZ, float centreX) {
    struct Parked {
        const char* name;
        const char* paint;
        float x;     // metres from the block's centre along the street
        bool north;  // the lane by the player's pavement, heading east
    };
    // East of the geared cars, past the crossing and clear of a drive off from the player's door: the lane
    // ahead of the first is left free to drive on.
    const Parked parked[] = {
        {"traffic_car_red_1", "car_red", 46, true},
        {"traffic_car_white_1", "car_white", 50, false},
        {"traffic_car_blue_1", "car_blue", 60, false},
        {"traffic_car_red_2", "car_red", 70, false},
    };
    std::vector<pf::Object*> cars;
    for (const Parked& p : parked) {
        const float z = p.north ? kerbZ - 2.5f : kerbZ - 7.5f;
        cars.push_back(
            buildTrafficCar(c, p.name, p.paint, nullptr, {centreX + p.x, 0, z}, p.north ? 90.f : 270.f));
    }
    return cars;
}

}  // namespace citygen

namespace citygen {

namespace {

// A pedal of the retained UI centred at (x, y), screen fractions with y from the top, `w` x `h` canvas
// pixels (the screen's at 1280 x 720), a dark plate with its caption.
pf::Object* pedal(Content& c, pf::Object* panel, const std::string& name, float x, float y, float w, float h,
                  const char* caption) {
    pf::Object* o = c.object(name, panel);
    auto* rt = c.add<pf::RectTransform>(o);
    rt->anchorMin = rt->anchorMax = {x, 1 - y};
    rt->sizeDelta = {w, h};
    c.add<pf::UiImage>(o)->color = {0.1f, 0.1f, 0.12f, 0.55f};
    pf::Object* label = c.object("caption", o);
    auto* lrt = c.add<pf::RectTransform>(label);
    lrt->anchorMin = {0, 0};
    lrt->anchorMax = {1, 1};
    lrt->sizeDelta = {0, 0};
    auto* text = c.add<pf::UiText>(label);
    text->text = caption;
    text->fontSize = 22;
    text->alignment = pf::TextAnchor::MiddleCenter;
    text->raycastTarget = false;
    return o;
}

}  // namespace

TrafficHolders buildTrafficHolders(Content& c, pf::Object* carInput, pf::Object* player) {
    TrafficHolders out;
    // The pedals: a canvas of their own under the car panel, so they show and hide with it. Placed clear
    // of the geared car's buttons (the arrows above theirs, the pedals left of GO and BACK) and of the
    // enter button.
    out.pedals = c.object("CarPedals", carInput);
    c.add<pf::Canvas>(out.pedals);
    out.gas = pedal(c, out.pedals, "pedal_gas", 0.78f, 0.84f, 100, 140, "GAS");
    out.brake = pedal(c, out.pedals, "pedal_brake", 0.78f, 0.6f, 100, 100, "BRAKE");
    out.handbrake = pedal(c, out.pedals, "pedal_handbrake", 0.42f, 0.88f, 150, 70, "HAND");
    out.left = pedal(c, out.pedals, "pedal_left", 0.08f, 0.56f, 110, 100, "<");
    out.right = pedal(c, out.pedals, "pedal_right", 0.22f, 0.56f, 110, 100, ">");
    for (pf::Object* o : {out.gas, out.brake, out.handbrake, out.left, out.right})
        c.add<city::KelvoUIController>(o);
    out.buttons = c.object("MobileButtons");
    auto* holder = c.add<city::KelvoMobileButtons>(out.buttons);
    holder->gasButton = out.gas;
    holder->brakeButton = out.brake;
    holder->leftButton = out.left;
    holder->rightButton = out.right;
    holder->handbrakeButton = out.handbrake;

    // The skid marks: one mesh in world coordinates, so at the origin, unturned, unscaled.
    out.skidmarks = c.object("Skidmarks");
    c.add<pf::MeshFilter>(out.skidmarks);
    c.add<pf::MeshRenderer>(out.skidmarks)->setSharedMaterial(c.asset<pf::Material>("skidmarks").ptr);
    auto* marks = c.add<city::KelvoSkidmarks>(out.skidmarks);
    marks->Player = player;
    marks->Smoke = c.tpl("skidSmoke");

    // The scrape sparks and flames every vehicle shares, placed and played where a car scrapes.
    out.sparks = c.object("SparksSinglton");
    auto* scrape = c.add<city::SparksSinglton>(out.sparks);
    pf::Object* sparks = c.object("Sparks", out.sparks);
    auto* s = particles(c, sparks, {1.0f, 0.8f, 0.3f, 1}, 60, 0.4f, 4, 0.04f, 60, 1);
    s->shapeAngle = 40;
    scrape->Sparks = s;
    pf::Object* fires = c.object("Fires", out.sparks);
    scrape->Fires = particles(c, fires, {1.0f, 0.45f, 0.05f, 0.8f}, 15, 0.5f, 1.2f, 0.3f, 20, -0.2f);
    return out;
}

}  // namespace citygen
