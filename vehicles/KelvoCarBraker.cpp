/*
 * Turns trigger contacts ahead of a car into handbrake and gas inputs on its controller. awake()
 * ties the trigger to the AI driver on the car's root, and the trigger callbacks do nothing unless
 * that driver exists and is enabled. Entering notes a brake zone's speed or a light, staying
 * brakes for obstacles and obeys the noted light, and leaving can release the car. The driver's
 * fields are reached by name as JSON values, while the controller is a known type and is written
 * directly.
 */
#include "vehicles/KelvoCarBraker.h"

#include <optional>
#include <string>

#include "carcontroller/KelvoCarControllerV2.h"
#include "platform/base/log.h"
#include "platform/physics/physics_world.h"
#include "traffic/WendmarTrafficLight.h"

namespace city {

namespace {

// A missing field gives a JSON null, which readBool turns into false, readFloat into none and
// controller() into no controller.
pf::Json readField(const pf::Component& c, const char* name) {
    const pf::FieldInfo* f = c.type().field(name);
    if (!f) return nullptr;
    pf::WriteCtx ctx;
    ctx.allowHandles = true;
    return f->write(static_cast<const void*>(&c), ctx);
}

void writeField(pf::Component& c, const char* name, const pf::Json& value) {
    const pf::FieldInfo* f = c.type().field(name);
    if (!f) {
        pf::logGuardOnce(std::string("KelvoCarBraker: ") + c.type().name + " has no field " + name);
        return;
    }
    pf::ReadCtx ctx;
    ctx.allowHandles = true;
    if (!f->read(value, static_cast<void*>(&c), ctx))
        pf::logGuardOnce(std::string("KelvoCarBraker: could not set ") + c.type().name + "." + name);
}

bool readBool(const pf::Component& c, const char* name) {
    pf::Json j = readField(c, name);
    return j.is_boolean() && j.get<bool>();
}

std::optional<float> readFloat(const pf::Component& c, const char* name) {
    pf::Json j = readField(c, name);
    if (!j.is_number()) return std::nullopt;
    return j.get<float>();
}

// The status of the light on `o`, or none when it carries no light.
std::optional<WendmarTrafficLight::Status> lightStatus(const pf::Object& o) {
    const auto* light = o.getComponent<WendmarTrafficLight>();
    if (!light) {
        pf::logGuardOnce("KelvoCarBraker: an object '" + o.name() + "' without WendmarTrafficLight");
        return std::nullopt;
    }
    return light->m_status;
}

}  // namespace

void KelvoCarBraker::reflect(pf::TypeBuilder<KelvoCarBraker>& t) {
    t.PF_FIELD(Car).PF_FIELD(MainCollider).PF_FIELD(g).PF_FIELD(TrafficLight);
}

void KelvoCarBraker::awake() {
    Car = transform().root().object().getComponent("KelvoAICarController");
    if (Car) {
        pf::WriteCtx ctx;
        ctx.allowHandles = true;
        writeField(*Car, "Bracker", pf::writeComponentRef(this, ctx));
    } else {
        pf::logGuardOnce("KelvoCarBraker: no KelvoAICarController on the car's root; the trigger is idle");
    }
    auto* own = getComponent<pf::Collider>();
    auto* physics = pf::PhysicsWorld::of(world());
    if (own && MainCollider && physics) physics->ignoreCollision(*own, *MainCollider);
}

void KelvoCarBraker::update() {
    if (!TrafficLight) return;
    float d = (TrafficLight->transform().position() - transform().position()).length();
    // Leaving the trigger does not clear the light, distance does. While it is remembered,
    // onTriggerEnter takes no other one.
    if (d > kLightForgetDistance) TrafficLight = nullptr;
}

// The trigger callbacks use *Car right after this check, so it is also their null guard.
bool KelvoCarBraker::driving() const {
    return Car && Car->enabled();
}

KelvoCarControllerV2* KelvoCarBraker::controller() const {
    if (!Car) return nullptr;
    // The driver may find its controller after this trigger woke, so only a found one is kept.
    if (KelvoCarControllerV2* known = controller_.get()) return known;
    pf::Json j = readField(*Car, "carController");
    if (j.is_null()) return nullptr;
    pf::Ref<KelvoCarControllerV2> ref;
    pf::ReadCtx ctx;
    ctx.allowHandles = true;
    // The field arrives as a handle in JSON form and the codec makes it a typed reference. A
    // failed read stores nothing, so the next call tries again.
    if (!pf::Codec<pf::Ref<KelvoCarControllerV2>>::read(j, ref, ctx)) return nullptr;
    controller_ = ref;
    return ref.get();
}

void KelvoCarBraker::brake() {
    KelvoCarControllerV2* c = controller();
    if (!c) {
        pf::logGuardOnce("KelvoCarBraker: the AI driver has no car controller to brake");
        return;
    }
    c->handbrakeInput = 1;
    c->gasInput = 0;
}

void KelvoCarBraker::release() {
    KelvoCarControllerV2* c = controller();
    if (!c) return;
    c->handbrakeInput = 0;
    // Releasing is an order to drive, not just to stop braking: the gas goes to 1.
    c->gasInput = 1;
}

void KelvoCarBraker::onTriggerEnter(pf::Collider& other) {
    if (!driving()) return;
    pf::Object& o = other.object();
    if (const pf::Component* zone = o.getComponent("KelvoAIBrakeZone"); zone && !readBool(*Car, "RaceMode")) {
        writeField(*Car, "inBrakeZone", true);
        // A zone without a numeric targetSpeed sets a limit of 0.
        writeField(*Car, "maximumSpeedInBrakeZone", readFloat(*zone, "targetSpeed").value_or(0.f));
    }
    if (o.getComponent<WendmarTrafficLight>() && !TrafficLight) TrafficLight = &o;
}

void KelvoCarBraker::onTriggerStay(pf::Collider& other) {
    if (!driving()) return;
    pf::Object& o = other.object();
    // Obstacles come before the race-mode check below, so a racing car still brakes for them but
    // ignores lights.
    if ((o.compareTag("vehicle") || o.compareTag("man") || o.compareTag("Player")) && controller()) {
        if (g) pf::logDebug("1");
        brake();
    }
    if (readBool(*Car, "RaceMode")) return;
    // Only the remembered light is obeyed, so a second one inside the trigger cannot contradict
    // it.
    if (TrafficLight.get() != &o) return;
    using Status = WendmarTrafficLight::Status;
    const std::optional<Status> status = lightStatus(o);
    if (!status) return;
    if (*status == Status::RED || *status == Status::YELLOW)
        brake();
    else
        release();
}

void KelvoCarBraker::onTriggerExit(pf::Collider& other) {
    if (!driving()) return;
    pf::Object& o = other.object();
    // Unlike entering, leaving a zone does not depend on race mode, so a car that began racing
    // inside one still gets its limit cleared.
    if (o.getComponent("KelvoAIBrakeZone")) {
        release();
        writeField(*Car, "inBrakeZone", false);
        writeField(*Car, "maximumSpeedInBrakeZone", 0.f);
    }
    if (o.compareTag("vehicle") || o.compareTag("man")) release();
    // A tagged object without the light component gives an empty status, which does not equal
    // GREEN, so it releases nothing.
    if (o.compareTag("TrafficLight") && lightStatus(o) == WendmarTrafficLight::Status::GREEN) release();
}

}  // namespace city
