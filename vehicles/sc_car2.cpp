// Sections: registration; start and the template check; the frame; the fixed step (inputs, gearbox,
// wheels, engine); commands; collisions; sounds.
#include "vehicles/sc_car2.h"

#include <cmath>
#include <string>

#include "characters/sc_man.h"
#include "core/checked.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "platform/runtime/world.h"
#include "vehicles/CarDamage.h"
#include "vehicles/sc_vehicle.h"

namespace city {

// inert_ is not registered: it is no setting, and start() works it out again from the template.
void sc_car2::reflect(pf::TypeBuilder<sc_car2>& t) {
    t.PF_FIELD(wheelFR)
        .PF_FIELD(wheelFL)
        .PF_FIELD(wheelBR)
        .PF_FIELD(wheelBL)
        .PF_FIELD(carSteer)
        .PF_FIELD(sound_engine)
        .PF_FIELD(audio_skid)
        .PF_FIELD(sound_engine_start)
        .PF_FIELD(sound_engine_stop)
        .PF_FIELD(sound_gear)
        .PF_FIELD(color_detal)
        .PF_FIELD(body)
        .PF_FIELD(controller)
        .PF_FIELD(vehicle_sc)
        .PF_FIELD(game_sc)
        .PF_FIELD(engine_start)
        .PF_FIELD(suspensionDistance)
        .PF_FIELD(springs)
        .PF_FIELD(dampers)
        .PF_FIELD(AutomaticWheelRadius)
        .PF_FIELD(wheelRadius)
        .PF_FIELD(torque)
        .PF_FIELD(brakeTorque)
        .PF_FIELD(wheelWeight)
        .PF_FIELD(shiftCentre)
        .PF_FIELD(maxSteerAngle)
        .PF_FIELD(wheelDrive)
        .PF_FIELD(shiftDownRPM)
        .PF_FIELD(shiftUpRPM)
        .PF_FIELD(idleRPM)
        .PF_FIELD(stiffness)
        .PF_FIELD(gears)
        .PF_FIELD(automatic)
        .PF_FIELD(efficiencyTable)
        .PF_FIELD(efficiencyTableStep)
        .PF_FIELD(shiftDelay)
        .PF_FIELD(currentGear)
        .PF_FIELD(motorRPM)
        .PF_FIELD(speed)
        .PF_FIELD(wantedRPM)
        .PF_FIELD(curRotation)
        .PF_FIELD(temp_steer)
        .PF_FIELD(wheels)
        .PF_OP(StopVehicle)
        .PF_OP(EngineStart)
        .PF_OP(EngineWork)
        .PF_OP(EngineStop)
        .PF_OP(ShiftUp)
        .PF_OP(ShiftDown)
        .PF_OP(PlaySound)
        .PF_OP(Death)
        .PF_OP(LoadFriction);
}

// Gathers the missing parts into one message, so a faulty template gives a single log line.
// start() must have filled body, controller and vehicle_sc before the call. Once it returns true,
// start() dereferences the four wheel models without testing them again.
bool sc_car2::checkTemplate() {
    std::string missing;
    auto need = [&](bool ok, const char* what) {
        if (ok) return;
        if (!missing.empty()) missing += ", ";
        missing += what;
    };
    need(wheelFR && wheelFL && wheelBR && wheelBL, "the four wheel models");
    need(static_cast<bool>(body), "the child \"body\"");
    need(body && body->transform().find("wheels"), "the child \"body/wheels\"");
    need(static_cast<bool>(controller), "the child \"controller\"");
    need(getComponent<pf::Rigidbody>() != nullptr, "a rigid body");
    sc_vehicle* v = vehicle_sc.get();
    need(v != nullptr, "an sc_vehicle");
    if (v) {
        // An empty seat list is reported here and not a second time below, because pointsOk stays
        // true when the loop has nothing to visit.
        need(!v->place.empty(), "a seat");
        bool pointsOk = true;
        for (auto& seat : v->place)
            if (!seat || !seat->place_point || !seat->door_point) pointsOk = false;
        need(pointsOk, "the seat points");
        need(!v->camera_type.empty(), "a camera entry");
    }
    if (missing.empty()) return true;
    pf::logError("sc_car2 on '" + object().name() + "': the car lacks " + missing +
                 "; the drive is switched off");
    return false;
}

void sc_car2::start() {
    auto* rb = getComponent<pf::Rigidbody>();
    // Radians per second. onCollisionStay() lowers this cap to 0.5 during a scrape and sets it
    // back to 2. The body is tested here because checkTemplate() has not run yet.
    if (rb) rb->maxAngularVelocity = 2;
    vehicle_sc = getComponent<sc_vehicle>();
    // The vehicle fills its own hub reference in its start(), which may not have run yet, so the
    // search on the next line is the fallback.
    if (sc_vehicle* v = vehicle_sc.get()) game_sc = v->game_sc;
    if (!game_sc) game_sc = sc_game::find(world());
    if (pf::Transform* b = transform().find("body")) body = &b->object();
    if (pf::Transform* c = transform().find("controller")) controller = &c->object();
    // Leaving here keeps wheels empty and creates no sound sources. Disabling the component is not
    // enough, since commands and collisions can still reach it, so those handlers test inert_
    // themselves.
    if (!checkTemplate()) {
        inert_ = true;
        setEnabled(false);
        return;
    }

    sc_game* hub = game_sc.get();
    if (hub && !color_detal.empty() && hub->car_colorran == 1 && !hub->car_color.empty()) {
        const int n = static_cast<int>(hub->car_color.size());
        // One draw before the loop, so that the listed parts share the same paint.
        const pf::Color paint = hub->car_color[static_cast<size_t>(world().random().range(0, n))];
        for (auto& part : color_detal)
            if (pf::Object* p = part.get())
                if (auto* r = p->getComponent<pf::MeshRenderer>())
                    if (auto m = r->material()) m->setColor(paint);
    }
    // The dent component is optional; it is switched on only when the player chose it.
    if (hub && hub->car_damage == 1)
        if (auto* dents = getComponent<CarDamage>()) dents->setEnabled(true);

    // This source does not exist before start() reaches this point, so the command methods test it
    // for null.
    sound_engine = object().addComponent<pf::AudioSource>();
    if (pf::Object* c = controller.get()) {
        pf::AudioSource* skid = c->addComponent<pf::AudioSource>();
        if (hub) skid->clip = hub->sound_skid;
        skid->loop = true;
        skid->setVolume(0.3f);
        audio_skid = skid;
    }

    // These assignments replace whatever the template stored. Entry 0 is negative, which lets the
    // one torque formula in fixedUpdate() turn the wheels backwards. The 22 efficiency entries are
    // spaced by efficiencyTableStep: at 250 rpm each, the two entries of 1 cover 1750 up to 2250
    // rpm.
    gears = {-10, 9, 6, 4.5f, 3, 2.5f};
    efficiencyTable = {0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f,  1,    1,    0.95f, 0.8f,
                       0.7f, 0.6f,  0.5f, 0.45f, 0.4f, 0.36f, 0.33f, 0.3f, 0.2f, 0.1f,  0.05f};
    const bool front = wheelDrive == JWheelDrive::Front || wheelDrive == JWheelDrive::All;
    const bool back = wheelDrive == JWheelDrive::Back || wheelDrive == JWheelDrive::All;
    wheels.clear();
    // The order is relied on elsewhere: update() listens to wheel 0 for skidding, fixedUpdate()
    // reads wheel 1 to detect reversing and treats index 2 and above as the rear pair.
    wheels.push_back(SetWheelParams(*wheelFR, maxSteerAngle, front, 0));
    wheels.push_back(SetWheelParams(*wheelFL, maxSteerAngle, front, 0));
    wheels.push_back(SetWheelParams(*wheelBR, 0, back, 0));
    wheels.push_back(SetWheelParams(*wheelBL, 0, back, 0));
}

// Puts the collider on a new object of its own, because fixedUpdate() spins and moves the visible
// model and a collider on the model would be carried along.
WheelData1 sc_car2::SetWheelParams(pf::Object& wheel, float maxSteer, bool motor, float /*curY*/) {
    pf::Object* holder = world().createObject(wheel.name() + "_collider");
    if (pf::Object* b = body.get())
        if (pf::Transform* w = b->transform().find("wheels")) holder->transform().setParent(w, false);
    // The world position is set after parenting, so the collider lands on the wheel whatever
    // transform the parent has.
    holder->transform().setPosition(wheel.transform().position());
    // Takes the car's rotation rather than the model's, so the collider points along the car even
    // if the model is turned.
    holder->transform().setRotation(transform().rotation());
    auto* col = holder->addComponent<pf::WheelCollider>();
    col->motorTorque = 0;
    // Half the model's height becomes the radius: bounds 0.7 high give 0.35. The result goes into
    // the component's own field, so a wheel without bounds takes the value left by the wheel
    // before it.
    if (AutomaticWheelRadius) {
        if (auto* r = wheel.getComponentInChildren<pf::MeshRenderer>())
            if (auto b = r->bounds()) wheelRadius = b->size().y / 2;
    }
    if (wheelRadius > 0) col->radius = wheelRadius;

    WheelData1 d;
    d.transform = &wheel;
    d.col = col;
    d.startPos = wheel.transform().localPosition();
    // The resting height is also the ceiling: in fixedUpdate() the suspension can lower the model
    // from here but not lift it higher.
    d.curY = d.startPos.y;
    d.maxSteer = maxSteer;
    d.motor = motor;
    return d;
}

void sc_car2::update() {
    sc_vehicle* v = vehicle_sc.get();
    if (!v) return;
    if (world().developerMode && world().input().getKey(pf::Key::W)) {
        pf::logDebug("LOL");
        for (size_t i = 2; i < wheels.size(); ++i)
            if (auto* c = wheels[i].col.get()) c->motorTorque = 10;
    }
    pf::AudioSource* engine = sound_engine.get();
    // Second half of EngineStart(): the starter clip does not loop, so a silent source means it
    // has ended. The gear loop then takes over and engine_work lets fixedUpdate() read the
    // controls. If the command came before start() made the source, nothing is playing and the
    // engine runs from the first frame.
    if (engine_start && (!engine || !engine->isPlaying())) {
        if (engine) {
            engine->clip = sound_gear;
            engine->loop = true;
            engine->play();
        }
        v->engine_work = true;
        engine_start = false;
    }
    if (!wheels.empty()) SkidAudio(wheels[0].col.get());
    // Converts m/s to km/h, so 20 m/s becomes 72. The speed thresholds in fixedUpdate() are in
    // this unit.
    if (auto* rb = getComponent<pf::Rigidbody>()) speed = rb->velocity.length() * 3.6f;
}

// One pass from controls to wheels: read the inputs, choose the gear, brake and pose each wheel
// while summing the driven wheels' rpm, turn that sum into engine speed and efficiency, then apply
// torque and steering. The guard demands four wheels and filled tables because the code below
// indexes them directly.
void sc_car2::fixedUpdate() {
    sc_vehicle* v = vehicle_sc.get();
    auto* rb = getComponent<pf::Rigidbody>();
    if (inert_ || !v || !rb || wheels.size() != 4 || gears.empty() || efficiencyTable.empty()) return;
    const float dt = world().time().deltaTime;
    // Applies the centre that the previous step computed, as x and z are worked out further down.
    // The height is not changed by this method.
    rb->setCenterOfMass(shiftCentre);

    // With the engine off the inputs stay zero and coasting stays false, so the wheel loop takes
    // its non-braking branch and holds the car with a brake torque of 200.
    float accel = 0, steer = 0;
    bool coasting = false;
    if (v->engine_work) {
        // The margin of 10 rpm keeps a slight backward roll from counting as reversing.
        if (auto* c = wheels[1].col.get()) v->back_speed = c->rpm() < -10;
        accel = pf::clamp(v->throttle, -1.f, 1.f);
        steer = pf::clamp(v->steer, -1.f, 1.f);
        coasting = accel == 0;
    }
    // A sharp turn above 80 km/h is treated like a released throttle: the motor torque is cut and
    // the rear wheels brake.
    if (std::fabs(steer) >= 0.9f && speed > 80) coasting = true;

    // Closes a share of the gap each step: with a step of 0.02 s that is 20 percent. Only the
    // steering-wheel model and the driver's animation use this value; the road wheels below use
    // the raw steer.
    temp_steer = pf::lerp(temp_steer, steer, dt * 10);
    if (pf::Object* s = carSteer.get()) {
        pf::Vec3 e = s->transform().localEulerAngles();
        e.y = temp_steer * 40;
        s->transform().setLocalEulerAngles(e);
    }
    if (std::fabs(accel) > 0.9f && speed < 10) PlaySound();
    if (sc_man* m = v->seatZeroMan())
        if (pf::Animator* a = m->animator.get()) a->setFloat("bike_side", temp_steer);

    // The first two cases handle the change between first gear and reverse, and only below 5 km/h.
    // They come first so that pulling back in first gear at a higher speed brakes without
    // shifting. The last case needs gear 2 or more, so falling engine speed alone cannot select
    // reverse.
    if (automatic) {
        if (accel < 0 && currentGear == 1) {
            if (speed < 5) ShiftDown();
        } else if (accel > 0 && currentGear == 0) {
            if (speed < 5) ShiftUp();
        } else if (motorRPM > shiftUpRPM && accel > 0 && !coasting) {
            ShiftUp();
        } else if (motorRPM < shiftDownRPM && currentGear >= 2) {
            ShiftDown();
        }
    }
    // currentGear is a registered field and may hold a value outside the table. The table is known
    // not to be empty here, so the upper bound is at least 0.
    currentGear = pf::clamp(currentGear, 0, static_cast<int>(gears.size()) - 1);
    const float ratio = gears[static_cast<size_t>(currentGear)];

    if (currentGear > 0) {
        // Throttle moves the centre of mass back and braking moves it forward, less so in higher
        // gears: full throttle gives -0.5 in gear 1 and -0.1 in gear 5.
        shiftCentre.z = accel / static_cast<float>(currentGear) * -0.5f;
    } else {
        // The limit below is ten times the reverse ratio, so -10 gives 100 km/h. Under it the sign
        // flips: a throttle of -1 becomes 1 and drives, while 1 becomes -1 and brakes.
        shiftCentre.z = accel / -3.f;
        // Pulling back in reverse drives rather than brakes; the negative ratio turns the wheels backwards.
        if (speed < gears[0] * -10) accel = -accel;
    }
    // Shifts the centre by at most 0.1 m to the side opposite the steering: steer 0.2 at 40 km/h
    // gives -0.08.
    shiftCentre.x = -pf::clamp(steer * speed / 100, -0.1f, 0.1f);
    // Approaches 5500 times the throttle by a tenth of the gap per step: from rest at full
    // throttle 550, then 1045, and so on. It must follow the sign flip above, so that driving in
    // reverse also asks for a positive value.
    wantedRPM = accel * 5500 * 0.1f + wantedRPM * 0.9f;

    const bool braking = coasting || accel < 0;
    const pf::Vec3 up = transform().up();
    const float scaleX = transform().lossyScale().x;
    float rpmSum = 0;
    int driven = 0;
    for (size_t i = 0; i < wheels.size(); ++i) {
        WheelData1& w = wheels[i];
        pf::WheelCollider* col = w.col.get();
        if (!col) continue;
        if (w.motor) {
            // When coasting in reverse or first gear the engine speed follows the throttle instead
            // of the wheels. Without throttle the sum is 0 and the lengthwise shift is cleared;
            // with forward throttle held in a fast, sharp turn the centre swings between -0.5 and
            // 0.5.
            if (coasting && currentGear <= 1) {
                rpmSum += accel * idleRPM;
                if (rpmSum <= 1)
                    shiftCentre.z = 0;
                else
                    shiftCentre.z =
                        pf::pingPong(accel * 10 * static_cast<float>(world().time().fixedTime), 1) - 0.5f;
            } else {
                rpmSum += col->rpm();
            }
            ++driven;
        }
        // A negative throttle brakes all four wheels, coasting only the rear pair; the front
        // wheels then keep the brake torque they last had. Zero throttle reaches the first branch
        // only with the engine off, because a running engine without throttle is coasting.
        if (!braking) {
            col->brakeTorque = accel == 0 ? 200.f : 1.f;
            curRotation = w.rotation;
        } else if (accel < 0 || i >= 2) {
            col->brakeTorque = brakeTorque;
            // Makes the engine speed target build up from zero again once braking ends.
            wantedRPM = 0;
            // Starts again from the angle saved when the wheels last rolled freely, so a braked
            // wheel shows at most one step of turning and looks locked.
            w.rotation = curRotation;
        }
        // One rpm is 6 degrees per second: 500 rpm over 0.02 s turns the wheel by 60 degrees.
        w.rotation = pf::wrap360(w.rotation + dt * col->rpm() * 360.f / 60.f);
        pf::Object* model = w.transform.get();
        if (!model) continue;
        model->transform().setLocalEulerAngles({w.rotation, col->steerAngle, 0});
        pf::Vec3 local = model->transform().localPosition();
        pf::WheelHit hit;
        if (col->getGroundHit(hit)) {
            // Height of the model's centre above the contact along the car's up axis, in local
            // units. The excess over the radius is taken off: 0.45 with a radius of 0.35 lowers
            // the wheel by 0.1.
            const float d = pf::dot(model->transform().position() - hit.point, up) / scaleX;
            local.y = pf::clamp(local.y - (d - col->radius), -10.f, w.curY);
        } else {
            // A wheel in the air hangs at the full suspension travel below its starting place.
            local.y = w.startPos.y - suspensionDistance;
        }
        model->transform().setLocalPosition(local);
    }

    // With one driven wheel the sum already is the average, and with none this avoids dividing by
    // zero.
    const float average = driven >= 2 ? rpmSum / static_cast<float>(driven) : rpmSum;
    // Moves 5 percent of the way per step towards wheel rpm times ratio: 300 rpm in first gear,
    // ratio 9, tends to 2700. The absolute value keeps reverse positive, which the shift
    // thresholds and the table lookup need.
    motorRPM = motorRPM * 0.95f + std::fabs(average * ratio) * 0.05f;
    // Falling back to 5200 instead of holding 5500 makes the engine speed bounce at its limit.
    if (motorRPM > 5500) motorRPM = 5200;
    // At 250 rpm per entry 2700 falls in entry 10, an efficiency of 0.8. Exactly 5500 would give
    // 22, one past the last entry, so the clamp is needed.
    const int index = pf::clamp(static_cast<int>(motorRPM / efficiencyTableStep), 0,
                                static_cast<int>(efficiencyTable.size()) - 1);
    const float efficiency = efficiencyTable[static_cast<size_t>(index)];

    // A second loop is needed because efficiency depends on the rpm gathered from the driven
    // wheels in the first.
    for (WheelData1& w : wheels) {
        pf::WheelCollider* col = w.col.get();
        if (!col) continue;
        if (w.motor) {
            // Torque stops when the wheel outruns the wanted speed, while coasting, or at the
            // vehicle's speed limit. Otherwise it settles towards torque times ratio times
            // efficiency, for example 100 * 9 * 0.8 = 720, and the negative reverse ratio makes it
            // push backwards.
            if (std::fabs(col->rpm()) > std::fabs(wantedRPM) || coasting ||
                speed >= static_cast<float>(v->limit_speed))
                col->motorTorque = 0;
            else
                col->motorTorque = torque * ratio * efficiency * 0.1f + col->motorTorque * 0.9f;
        }
        // While coasting the angle moves just 2 percent of the way per step, so the car does not
        // swerve. Otherwise the angle shrinks with speed: at scale 1 and a maximum of 25, full
        // lock gives 25 degrees up to 25 km/h and 6.25 degrees at 100 km/h.
        if (coasting)
            col->steerAngle = pf::lerp(col->steerAngle, steer * w.maxSteer, 0.02f);
        else
            col->steerAngle =
                steer * w.maxSteer / pf::clamp(speed / scaleX / maxSteerAngle, 1.f, maxSteerAngle);
    }

    if (pf::AudioSource* engine = sound_engine.get()) {
        // Pitch is 1 at idle and 1.5 at the shift-up speed, so with the default 700 and 4000 rpm
        // it climbs by 0.5 over 3300 rpm. idleRPM and shiftUpRPM must differ, as their difference
        // is the divisor.
        engine->pitch = pf::clamp((motorRPM - idleRPM) / (shiftUpRPM - idleRPM) * 0.5f + 1, 1.f, 10.f);
        engine->setVolume(pf::moveTowards(engine->volume(), 1, 0.02f));
    }
}

// With the engine still running, zero throttle makes fixedUpdate() coast, which brakes the rear
// wheels.
void sc_car2::StopVehicle(float /*brake*/) {
    if (sc_vehicle* v = vehicle_sc.get()) v->throttle = 0;
}

// Only begins the start: update() sets engine_work once the clip has played, and until then the
// controls have no effect.
void sc_car2::EngineStart() {
    if (inert_) return;
    engine_start = true;
    // The vehicle may ask before this drive has made its source.
    if (pf::AudioSource* s = sound_engine.get()) {
        s->clip = sound_engine_start;
        s->loop = false;
        s->setVolume(1);
        s->play();
    }
}

// Skips the starter clip and puts the car in motion at once, with full throttle and a forward
// velocity.
void sc_car2::EngineWork() {
    if (inert_) return;
    sc_vehicle* v = vehicle_sc.get();
    if (!v) return;
    if (pf::AudioSource* s = sound_engine.get()) {
        s->clip = sound_gear;
        s->loop = true;
        s->play();
    }
    v->engine_work = true;
    engine_start = false;
    v->throttle = 1;
    // limit_speed is in km/h but the velocity is in m/s: a limit of 100 gives 25 m/s, which is 90
    // km/h.
    if (auto* rb = getComponent<pf::Rigidbody>())
        rb->velocity = transform().forward() * (static_cast<float>(v->limit_speed) / 4);
}

void sc_car2::EngineStop() {
    if (inert_) return;
    // Must be cleared, or update() would take the end of the stop clip for the end of the starter
    // and run the engine again.
    engine_start = false;
    if (sc_vehicle* v = vehicle_sc.get()) v->engine_work = false;
    if (pf::AudioSource* s = sound_engine.get()) {
        s->clip = sound_engine_stop;
        s->loop = false;
        s->pitch = 1;
        s->play();
    }
}

// shiftDelay holds a moment, not a duration: a shift up at 12 s blocks shifts in both directions
// until 13 s, which keeps the gearbox from hunting between two gears.
void sc_car2::ShiftUp() {
    const float now = static_cast<float>(world().time().timeSinceLevelLoad());
    if (now < shiftDelay || currentGear >= static_cast<int>(gears.size()) - 1) return;
    ++currentGear;
    shiftDelay = now + 1;
}

void sc_car2::ShiftDown() {
    const float now = static_cast<float>(world().time().timeSinceLevelLoad());
    if (now < shiftDelay || currentGear <= 0) return;
    --currentGear;
    // A tenth of a second, against one second after shifting up, lets several gears drop in quick
    // succession when the car slows.
    shiftDelay = now + 0.1f;
}

namespace {

// The person in seat 0 of a vehicle, or null.
sc_man* seatZero(const sc_vehicle& v) {
    return v.seatZeroMan();
}

bool touchesPerson(const pf::Collision& c) {
    pf::Transform* other = c.transform.get();
    // A collision without a transform counts as a person, so callers leave early. Hit() depends on
    // this when it dereferences the transform right after the test.
    if (!other) return true;
    return other->object().compareTag("man") || other->root().object().compareTag("man");
}

bool firstContactIsWheel(const pf::Collision& c) {
    // The contact list must not be empty; callers test that first in their own conditions.
    pf::Collider* own = c.contacts.front().thisCollider.get();
    return own && own->object().getComponent<pf::WheelCollider>();
}

}  // namespace

void sc_car2::onCollisionEnter(const pf::Collision& c) {
    if (inert_) return;
    sc_vehicle* v = vehicle_sc.get();
    pf::Transform* other = c.transform.get();
    // Squared, so the threshold is 10 m/s. A police car with a cop in seat 0 that rams the
    // player's vehicle this hard raises the player's danger, unless it is already raised. The
    // ordinary crash handling in Hit() follows in either case.
    if (v && other && c.relativeVelocity.sqrLength() > 100 && object().getComponent("sc_car_cop")) {
        sc_man* cop = seatZero(*v);
        if (cop && cop->cop)
            if (auto* target = other->root().object().getComponent<sc_vehicle>())
                if (sc_man* p = seatZero(*target); p && p->player && !p->danger) p->Danger();
    }
    Hit(c);
}

void sc_car2::Hit(const pf::Collision& c) {
    if (c.contacts.empty() || touchesPerson(c)) return;
    pf::Object& other = c.transform.get()->object();
    if (other.compareTag("nothit") || firstContactIsWheel(c)) return;
    auto* rb = getComponent<pf::Rigidbody>();
    if (!rb) return;
    const float m = c.relativeVelocity.length();
    const pf::Vec3 point = c.contacts.front().point;
    pf::Collider* otherCol = c.collider.get();
    pf::Rigidbody* otherBody = otherCol ? otherCol->attachedRigidbody() : nullptr;
    // Pushes the car down at the contact when it meets a heavy body: 10 m/s with a mass of 1000
    // gives 55000 along the car's downward axis.
    if (otherBody && otherBody->mass > 100)
        rb->addForceAtPosition(-transform().up() * (m * 5000 + rb->mass * 5), point);
    // Stricter than the test above: the body must sit on the struck collider's own object, not
    // merely be attached to it.
    if (m <= 5 || !otherCol || !otherCol->object().getComponent<pf::Rigidbody>()) return;
    sc_vehicle* v = vehicle_sc.get();
    // Only a vehicle that shows its health bar loses health in crashes: an impact of 8 m/s costs
    // 40.
    if (v && v->health_bar) v->Damage(m * 5, nullptr);
    sc_game* hub = game_sc.get();
    if (!hub || hub->sound_car_crush.empty()) return;
    const int n = static_cast<int>(hub->sound_car_crush.size());
    const pf::AudioClipRef* clip = at(hub->sound_car_crush, world().random().range(0, n), "crash sounds");
    if (clip && *clip) pf::AudioSystem::install(world()).playClipAtPoint(clip->ptr, point, m * 0.02f);
}

void sc_car2::onCollisionStay(const pf::Collision& c) {
    if (inert_) return;
    auto* rb = getComponent<pf::Rigidbody>();
    if (!rb) return;
    if (c.contacts.empty() || touchesPerson(c) || firstContactIsWheel(c)) {
        // Restores the cap from start() that a scrape further down may have lowered.
        rb->maxAngularVelocity = 2;
        return;
    }
    const float m = c.relativeVelocity.length();
    pf::Collider* otherCol = c.collider.get();
    if (m <= 1 || !otherCol || !otherCol->attachedRigidbody()) return;
    // The downward push grows with the sliding speed, 4000 at 3 m/s, and the lower spin cap then
    // damps turning while the vehicles grind together.
    rb->addForceAtPosition(-transform().up() * (1000 + 1000 * m), c.contacts.front().point);
    rb->maxAngularVelocity = 0.5f;
}

// Slip above either threshold plays the loop with a volume that follows the slip: 6 sideways and 4
// forward give 0.5. Otherwise the volume falls by 1 per second and the clip stops below 0.1, so
// short gaps in the slip do not cut the sound.
void sc_car2::SkidAudio(pf::WheelCollider* col) {
    pf::AudioSource* skid = audio_skid.get();
    if (!skid || !col) return;
    pf::WheelHit hit;
    if (col->getGroundHit(hit) && (std::fabs(hit.sidewaysSlip) > 5 || std::fabs(hit.forwardSlip) > 7)) {
        if (!skid->isPlaying()) skid->play();
        skid->setVolume(std::fabs(hit.sidewaysSlip) / 20 + std::fabs(hit.forwardSlip) / 20);
        return;
    }
    skid->setVolume(skid->volume() - world().time().deltaTime);
    if (skid->volume() < 0.1f) skid->stop();
}

// Full volume for a hard start. SkidAudio() takes over in the next frame and fades it out if the
// wheel is not slipping.
void sc_car2::PlaySound() {
    pf::AudioSource* skid = audio_skid.get();
    if (!skid) return;
    if (!skid->isPlaying()) skid->play();
    skid->setVolume(1);
}

// The wheel colliders go together with the "wheels" child, because SetWheelParams() parented their
// holders to it. The component removes itself last, once its references have been used.
void sc_car2::Death() {
    if (auto* dents = getComponent<CarDamage>()) world().destroy(dents);
    if (pf::Object* b = body.get())
        if (pf::Transform* w = b->transform().find("wheels")) world().destroy(&w->object());
    if (pf::AudioSource* s = audio_skid.get()) world().destroy(s);
    world().destroy(this);
}

// Copies the tuning fields to the wheel colliders. It has no effect before start() has filled
// wheels, and later changes to those fields need another call to reach the colliders.
void sc_car2::LoadFriction() {
    for (WheelData1& w : wheels) {
        pf::WheelCollider* col = w.col.get();
        if (!col) continue;
        col->suspensionDistance = suspensionDistance;
        col->suspensionSpring.spring = springs;
        col->suspensionSpring.damper = dampers;
        col->mass = wheelWeight;
        col->forwardFriction.extremumSlip = 2;
        col->forwardFriction.asymptoteSlip = 20;
        col->forwardFriction.asymptoteValue = 5000;
        col->forwardFriction.stiffness = stiffness;
        col->sidewaysFriction.asymptoteSlip = 2;
        col->sidewaysFriction.asymptoteValue = 7500;
        col->sidewaysFriction.stiffness = stiffness;
    }
}

}  // namespace city
