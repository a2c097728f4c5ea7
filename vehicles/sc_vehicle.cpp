/*
 * Keeps a vehicle's health, seats and control values, and forwards engine commands to the drive
 * component the object carries. start() registers the vehicle with the hub and starts the engine,
 * and update() sets sparks, lamps and boat sound by whether the player sits in seat 0. Damage()
 * leads through the fire stages to Death(), with a timer that keeps a burning vehicle losing
 * health. The drive reads throttle, steer and limit_speed from here and writes engine_work back,
 * so these fields are the link between the two.
 */
#include "vehicles/sc_vehicle.h"

#include <algorithm>
#include <optional>
#include <string>

#include "characters/sc_man.h"
#include "core/checked.h"
#include "platform/base/log.h"
#include "platform/gui/gui.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "player/sc_player.h"
#include "vehicles/car_controller_link.h"
#include "vehicles/sc_car2.h"

namespace city {

void sc_vehicle::reflect(pf::TypeBuilder<sc_vehicle>& t) {
    t.PF_FIELD(game_sc)
        .PF_FIELD(fire_ob)
        .PF_FIELD(fire_point)
        .PF_FIELD(fire_num)
        .PF_FIELD(camera_type)
        .PF_FIELD(place)
        .PF_FIELD(health_max)
        .PF_FIELD(max_speed)
        .PF_FIELD(limit_speed)
        .PF_FIELD(price)
        .PF_FIELD(health)
        .PF_FIELD(place_drive)
        .PF_FIELD(invoke_damage)
        .PF_FIELD(engine_work)
        .PF_FIELD(back_speed)
        .PF_FIELD(throttle)
        .PF_FIELD(steer)
        .PF_FIELD(rotate)
        .PF_FIELD(target_pos)
        .PF_FIELD(destroy_ob)
        .PF_FIELD(sirena)
        .PF_FIELD(driver)
        .PF_FIELD(killer)
        .PF_FIELD(light_material)
        .PF_FIELD(fire)
        .PF_FIELD(police)
        .PF_FIELD(boat)
        .PF_FIELD(dellete)
        .PF_FIELD(destroy)
        .PF_FIELD(health_bar)
        .PF_FIELD(SoundShifting)
        .PF_FIELD(sparksFriction_sc)
        .PF_FIELD(death)
        .PF_FIELD(skidmarksBool)
        .PF_FIELD(lights)
        .PF_FIELD(lightsBack)
        .PF_FIELD(Exhaustes)
        .PF_FIELD(Renderer)
        .PF_OP(TransferBoolSkidmarks)
        .PF_OP(EngineStart)
        .PF_OP(EngineWork)
        .PF_OP(EngineStop)
        .PF_OP(StopVehicle)
        .PF_OP(InvokeDamage)
        .PF_OP(CreateFire)
        .PF_OP(FireDamage)
        .PF_OP(Death)
        .PF_OP(InvokeDestroy);
}

namespace {

// The drives that take forwarded commands, in order of preference. sc_car2 is called directly; the others
// are reached by name, so a vehicle carrying a drive of another kind still gets its command.
constexpr const char* kOtherDrives[] = {"sc_motobike_js", "sc_car", "sc_boat"};

// Calls a one-argument (or argument-less) operation of one component only, unlike a message, which would
// reach this vehicle component too.
bool callOn(pf::Component* c, pf::Op op, const pf::Value& arg = {}) {
    // False means that nothing was called, which tells callers to try the next drive. Null is
    // accepted so that a failed component lookup can be passed straight in.
    if (!c) return false;
    const pf::OpFn* fn = c->type().op(op.id);
    if (!fn) return false;
    (*fn)(*c, arg);
    return true;
}

}  // namespace

void sc_vehicle::start() {
    if (pf::Component* sparks = object().getComponent("sc_SparksFriction"))
        sparksFriction_sc = pf::Ref<pf::Component>(sparks);
    // A health value stored in the template is replaced here.
    health = health_max;
    auto* scenes = pf::SceneManager::of(world());
    const bool menu = scenes && scenes->activeSceneName() == "Menu";
    if (!menu) {
        if (!game_sc) game_sc = sc_game::find(world());
        if (sc_game* hub = game_sc.get()) {
            hub->vehicle.push_back(gameObject());
            // Tells onDestroy() that there is an entry in the hub's list to remove; in the menu,
            // or without a hub, there is none.
            registered_ = true;
        } else {
            pf::logOnce(pf::LogLevel::Warning, "sc_vehicle:nohub",
                        "sc_vehicle: no hub \"Game\"; the vehicle is not registered");
        }
    }
    // Runs in the menu scene too. The drive may not have started yet and has to cope with an early
    // command.
    EngineStart();
}

// Removes the entry made in start(), so the hub does not keep a reference to a destroyed vehicle.
// The hub may already be gone when a scene is torn down, hence the test.
void sc_vehicle::onDestroy() {
    if (!registered_) return;
    sc_game* hub = game_sc.get();
    if (!hub) return;
    const pf::Ref<pf::Object> self = gameObject();
    auto& list = hub->vehicle;
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const pf::Ref<pf::Object>& r) { return r.same(self); }),
        list.end());
}

void sc_vehicle::TransferBoolSkidmarks(pf::Ref<pf::Object> wheel) {
    world().send(wheel, "ReciveBoolSkidmarks", skidmarksBool);
}

// Returns null for a missing seat, an empty seat or an occupant without sc_man, so callers can
// treat null simply as having no driver.
sc_man* sc_vehicle::seatZeroMan() const {
    if (place.empty() || !place[0]) return nullptr;
    pf::Object* o = place[0]->man.get();
    return o ? o->getComponent<sc_man>() : nullptr;
}

void sc_vehicle::update() {
    // A vehicle without seats has no driver to look at.
    if (place.empty()) return;
    sparksStep();
    lampsStep();
    boatSoundStep();
}

void sc_vehicle::sparksStep() {
    pf::Component* sparks = sparksFriction_sc.get();
    if (!sparks) return;
    sc_man* m = seatZeroMan();
    if (m && m->player) {
        skidmarksBool = true;
        sparks->setEnabled(true);
    } else {
        sparks->setEnabled(false);
    }
}

// Needs both lamp objects. Without the player at the wheel both lamps go dark; with him they
// follow the controller's speed and pedal values.
void sc_vehicle::lampsStep() {
    pf::Object* brake = lights.get();
    pf::Object* back = lightsBack.get();
    if (!brake || !back) return;
    sc_man* m = seatZeroMan();
    if (!m || !m->player) {
        brake->setActive(false);
        back->setActive(false);
        return;
    }
    pf::Component* controller = findCarController(object());
    if (!controller) return;
    const float v = controllerFloat(*controller, "speedCarForCamera");
    const float gas = controllerFloat(*controller, "gasInput");
    const float brk = controllerFloat(*controller, "brakeInput");
    const float hand = controllerFloat(*controller, "handbrakeInput");
    // The cases are ordered: the first that holds sets both lamps; when none does they stay as they are.
    struct Lamps {
        bool brake, back;
    };
    const std::optional<Lamps> lamps = [&]() -> std::optional<Lamps> {
        // Rolling backward with the pedals released, such as v = -3, lights the reversing lamp
        // alone.
        if (v < -0.2f && brk < 0.1f && hand < 0.1f && gas < 0.1f) return Lamps{false, true};
        // Gas while rolling backward counts as braking, just as the brake does while rolling
        // forward. The handbrake counts at any speed, and since this case precedes the standstill
        // case, a parked car with the handbrake on shows its brake lamp.
        if (hand > 0.1f || (v < -0.2f && gas > 0.1f) || (v > 0.2f && brk > 0.1f)) return Lamps{true, false};
        if (v == 0) return Lamps{false, false};
        // Here the brake pedal is what drives the car backward, so v = -3 with the brake at 0.5
        // shows the reversing lamp.
        if (v < -0.1f && brk > 0.1f && hand < 0.1f) return Lamps{false, true};
        if (v >= 0 && brk < 0.1f && hand < 0.1f) return Lamps{false, false};
        // Reached, for example, at v = -0.15 with the pedals released: keeping the lamps as they
        // were prevents flicker around standstill.
        return std::nullopt;
    }();
    if (!lamps) return;
    brake->setActive(lamps->brake);
    back->setActive(lamps->back);
}

// Sends the message once: clearing SoundShifting stops it from repeating each frame until
// something sets the flag again.
void sc_vehicle::boatSoundStep() {
    if (!boat || !SoundShifting) return;
    sc_man* m = seatZeroMan();
    if (!m || !m->player) return;
    pf::logDebug("lohi");
    sendMessage("SoundShiftingTrueOrFalse");
    SoundShifting = false;
}

void sc_vehicle::EngineStart() {
    if (auto* car = getComponent<sc_car2>()) {
        car->EngineStart();
        return;
    }
    // Written out instead of using kOtherDrives because that list has no helicopter. A component
    // that lacks the operation does not end the search.
    if (callOn(object().getComponent("sc_motobike_js"), "EngineStart")) return;
    if (callOn(object().getComponent("sc_car"), "EngineStart")) return;
    if (callOn(object().getComponent("sc_helecopter"), "EngineStart")) return;
    callOn(object().getComponent("sc_boat"), "EngineStart");
}

void sc_vehicle::EngineWork() {
    if (auto* car = getComponent<sc_car2>()) {
        car->EngineWork();
        return;
    }
    for (const char* name : kOtherDrives)
        if (callOn(object().getComponent(name), "EngineWork")) return;
}

void sc_vehicle::EngineStop() {
    // Cleared before forwarding, so the throttle drops even if no drive takes the command.
    throttle = 0;
    if (auto* car = getComponent<sc_car2>()) {
        car->EngineStop();
        return;
    }
    for (const char* name : kOtherDrives)
        if (callOn(object().getComponent(name), "EngineStop")) return;
}

void sc_vehicle::StopVehicle(float brake) {
    // Unlike the other commands this one cannot return after the first drive accepts it, because
    // the lamp colour still has to be reset below.
    bool forwarded = false;
    if (auto* car = getComponent<sc_car2>()) {
        car->StopVehicle(brake);
        forwarded = true;
    }
    for (const char* name : kOtherDrives) {
        if (forwarded) break;
        forwarded = callOn(object().getComponent(name), "StopVehicle", brake);
    }
    if (pf::MeshRenderer* r = light_material.get())
        if (auto m = r->material()) m->setColor(pf::Color::white());
}

// Takes its amount from a field, so it can be called by name without an argument. It passes no
// culprit, which leaves an earlier killer in place.
void sc_vehicle::InvokeDamage() {
    Damage(static_cast<float>(invoke_damage), nullptr);
}

void sc_vehicle::Damage(float power, pf::Object* by) {
    health -= power;
    // Must be stored before Death() runs, since Death() reads killer to assign the wanted score.
    if (by) killer = pf::Ref<pf::Object>(by);
    if (death) return;
    if (health <= 0) {
        Death();
        return;
    }
    if (fire_num == 2) return;
    // With health_max 1000, stage 1 starts from 100 up to 250 and stage 2 below 125. Health 110 on
    // an unburnt vehicle still gives stage 1; the next damage that leaves it alive moves it to
    // stage 2. A single drop to 90 skips stage 1, together with its slowdown and timer.
    if (fire_num == 0 && health >= health_max / 10 && health < health_max * 0.25f) {
        CreateFire(1);
        return;
    }
    if (health < health_max * 0.125f) CreateFire(2);
}

// The fire object is created only when nothing burns yet, and is parented to the fire point so
// that it travels with the vehicle. A later stage changes just the number.
void sc_vehicle::CreateFire(int stage) {
    if (fire_num == 0) {
        pf::Object* point = fire_point ? fire_point.get() : &object();
        if (fire_ob) {
            pf::InstantiateArgs args;
            args.position = point->transform().position();
            args.rotation = point->transform().rotation();
            if (pf::Object* f = pf::instantiate(world(), *fire_ob.get(), args))
                f->transform().setParent(&point->transform());
        }
    }
    fire_num = stage;
    if (stage == 1) {
        // Takes effect in the drive, which cuts torque at limit_speed. The fraction is dropped, so
        // 75 becomes 37.
        limit_speed = static_cast<int>(static_cast<float>(limit_speed) * 0.5f);
        max_speed *= 0.5f;
        invoke("FireDamage", 1);
    }
}

// Takes 1 percent of full health and rearms itself until death. A vehicle at 240 of 1000 that is
// not repaired burns out after 24 ticks of one second.
void sc_vehicle::FireDamage() {
    Damage(health_max / 100, nullptr);
    if (!death) invoke("FireDamage", 1);
}

void sc_vehicle::Death() {
    // A wreck does not die again: another rocket would pay, burn and explode once more.
    if (death) return;
    invoke("InvokeDestroy", 60);
    // Sets a vehicle alight that was destroyed without burning first. The number ends at 0, but
    // Damage() returns early once death is set, so no further stage begins.
    CreateFire(0);
    // Set before the occupants are harmed, so that a call coming back into Death() or Damage()
    // from their deaths does not run the sequence twice.
    death = true;
    setEnabled(false);

    if (pf::Object* k = killer.get())
        if (k->getComponent<sc_man>()) k->sendMessage("AddWantedScore", 50);

    // Copies: an occupant's death may change the seats.
    std::vector<pf::Ref<pf::Object>> occupants;
    for (auto& seat : place)
        if (seat && seat->man) occupants.push_back(seat->man);
    for (auto& o : occupants)
        if (pf::Object* obj = o.get())
            if (auto* m = obj->getComponent<sc_man>()) m->Damage(10000, 0, {}, {}, nullptr);

    sc_game* hub = game_sc.get();
    // A helicopter is replaced by a separate wreck that lasts 5 seconds and earns 2000; another
    // vehicle stays in the scene and is thrown up with a random spin.
    if (object().getComponent("sc_helecopter")) {
        // The player's character stays: the controller, the camera and the HUD hold it, and his own death
        // runs as for anyone else.
        for (auto& o : occupants) {
            pf::Object* obj = o.get();
            if (!obj) continue;
            auto* m = obj->getComponent<sc_man>();
            if (m && m->player) continue;
            world().destroy(obj);
        }
        if (hub)
            if (auto* ps = static_cast<pf::Component*>(hub)->object().getComponent<sc_player>())
                ps->MoneyAdd(2000);
        if (destroy_ob) {
            pf::InstantiateArgs args;
            args.position = transform().position();
            args.rotation = transform().rotation();
            if (pf::Object* wreck = pf::instantiate(world(), *destroy_ob.get(), args))
                world().destroy(wreck, 5);
        }
        // The steps below still use this object's transform and children, so they count on the
        // removal taking effect only after Death() has finished.
        world().destroy(&object());
    } else if (auto* rb = getComponent<pf::Rigidbody>()) {
        pf::Random& r = world().random();
        const pf::Vec3 spin{r.range(-1.f, 1.f), r.range(-1.f, 1.f), r.range(-1.f, 1.f)};
        rb->addForce({0, 2000, 0});
        rb->addTorque(spin * 200000.f);
    }

    if (hub && hub->explosion_0) {
        pf::InstantiateArgs args;
        args.position = transform().position();
        args.rotation = transform().rotation();
        pf::instantiate(world(), *hub->explosion_0.get(), args);
    }

    if (pf::Component* controller = findCarController(object())) {
        // Stops the controller and its wheel colliders from acting on the wreck; the wheel models
        // it names are hidden, and names it does not provide are skipped.
        controller->setEnabled(false);
        for (auto* w : object().getComponentsInChildren<pf::WheelCollider>(true)) w->setEnabled(false);
        for (const char* name : {"FrontLeftWheelTransform", "FrontRightWheelTransform",
                                 "RearLeftWheelTransform", "RearRightWheelTransform"})
            if (pf::Object* wheel = controllerObject(*controller, name)) wheel->setActive(false);
    }

    for (auto& e : Exhaustes)
        if (pf::Object* o = e.get()) o->setActive(false);
    if (hub) {
        // Built once and given to each renderer, replacing its whole material list.
        std::vector<std::shared_ptr<pf::Material>> burnt;
        for (auto& m : hub->death_car_mat) burnt.push_back(m.ptr);
        for (auto& r : Renderer)
            if (pf::MeshRenderer* mr = r.get()) mr->setSharedMaterials(burnt);
    }
}

// Moves the wreck far out of the way instead of destroying it, so it keeps its entry in the hub's
// list.
void sc_vehicle::InvokeDestroy() {
    const pf::Vec3 p = transform().position();
    transform().setPosition({100000, p.y, p.z});
}

void sc_vehicle::onGUI() {
    // Zero maximum health is turned away here because the fill width below divides by it.
    if (!health_bar || health_max <= 0) return;
    sc_game* hub = game_sc.get();
    pf::Camera* cam = pf::Camera::main(world());
    if (!hub || !cam) return;
    const pf::Vec3 origin = transform().position();
    if (pf::Object* ref = hub->_camera.get())
        if ((ref->transform().position() - origin).length() >= 100) return;
    const pf::Vec3 top = origin + pf::Vec3{0, 1, 0};
    // A point behind the camera would still project to a screen position, so the bar would appear
    // while looking away from the vehicle.
    if (cam->transform().inverseTransformPoint(top).z <= 0) return;

    const int W = pf::Screen::width(world()), H = pf::Screen::height(world());
    // Scales with the screen: 1920 by 1080 gives a bar 100 wide and 20 high.
    const int w = (W + H) / 30, h = w / 5;
    const pf::Vec3 s = cam->worldToScreenPoint(top);
    // Screen points count y from the bottom and the GUI from the top, so the height is flipped;
    // the bar ends up centred over the point with its lower edge on it.
    const pf::Rect bar{s.x - static_cast<float>(w) / 2, static_cast<float>(H) - s.y - static_cast<float>(h),
                       static_cast<float>(w), static_cast<float>(h)};
    pf::Gui& g = pf::Gui::of(*this);
    const pf::Color before = g.color();
    g.setColor(pf::Color::white());
    if (hub->tex_healthbar1) g.drawTexture(bar, hub->tex_healthbar1.ptr);
    pf::Color tint{0, 1, 0, 1};
    // The order matters, as the red test overrides yellow: with health_max 900 the bar turns
    // yellow below 600 and red below 300.
    if (health < health_max / 1.5f) tint = {1, 0.92f, 0.016f, 1};
    if (health < health_max / 3) tint = {1, 0, 0, 1};
    g.setColor(tint);
    pf::Rect fill = bar;
    // Damage can push health below zero, and the lower bound keeps the width from turning
    // negative.
    fill.width = std::max(0.f, static_cast<float>(w) / health_max * health);
    if (hub->tex_healthbar2) g.drawTexture(fill, hub->tex_healthbar2.ptr);
    // The colour belongs to the shared GUI state, so it is put back for whatever draws next.
    g.setColor(before);
}

}  // namespace city
