/*
 * Trigger contacts become splash sounds, forces and the swim state. Both handlers first resolve
 * the collider to the object expected to carry the rigid body. Entry decides only on the splash,
 * through one timer shared by all bodies, while each stay call computes its forces afresh from the
 * body's depth and velocity.
 */
#include "vehicles/sc_water_physic.h"

#include <algorithm>

#include "characters/sc_man.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"

namespace city {

namespace {

constexpr float kSplashGate = 0.01f;       // seconds of entries between two splashes
constexpr float kFastBody = 5;             // m/s: faster bodies splash and are damped
constexpr float kSlowBody = 1;             // m/s: slower bodies drift toward the origin
constexpr float kDrift = 0.05f;            // m/s^2 toward the origin
constexpr float kSurfaceBand = 0.8f;       // metres under the surface where the lift is weaker
constexpr float kSurfaceWeakening = 0.5f;  // m/s^2 less lift in that band
constexpr float kDamping = 20;             // 1/s

}  // namespace

void sc_water_physic::reflect(pf::TypeBuilder<sc_water_physic>& t) {
    t.PF_FIELD(force).PF_FIELD(sound_hit).PF_FIELD(timer);
}

pf::Object* sc_water_physic::bodyObject(pf::Collider& c) {
    if (c.isTrigger) return nullptr;
    pf::Object& own = c.object();
    pf::Transform* parent = own.transform().parent();
    if (own.getComponent<pf::Rigidbody>() || !parent) return &own;
    // The root is tried before the direct parent, so a part nested deeper still moves the whole
    // assembly.
    pf::Object& root = own.transform().root().object();
    if (root.getComponent<pf::Rigidbody>()) return &root;
    if (parent->object().getComponent<pf::Rigidbody>()) return &parent->object();
    return &own;
}

float sc_water_physic::splashVolume(float mass) {
    if (mass > 500) return 2;
    if (mass > 50) return 1;
    return 0.2f;
}

void sc_water_physic::onTriggerEnter(pf::Collider& other) {
    pf::Object* o = bodyObject(other);
    if (!o) return;
    // One frame's time is added per entry, splash or not: with frames of 0.004 s, the third entry
    // after a splash passes the gate.
    timer += world().time().deltaTime;
    auto* rb = o->getComponent<pf::Rigidbody>();
    if (!rb || timer <= kSplashGate || rb->speed() <= kFastBody) return;
    timer = 0;
    if (!sound_hit) return;
    if (auto* audio = pf::AudioSystem::of(world()))
        audio->playClipAtPoint(sound_hit, o->transform().position(), splashVolume(rb->mass));
}

void sc_water_physic::onTriggerStay(pf::Collider& other) {
    pf::Object* o = bodyObject(other);
    if (!o) return;
    auto* rb = o->getComponent<pf::Rigidbody>();
    if (!rb) return;
    const float depth = transform().position().y - rb->worldCenterOfMass().y;
    if (depth <= 0) return;

    if (auto* man = o->getComponent<sc_man>(); man && man->doing != doing_state::kSwim) man->Swim();

    const float mass = rb->mass;
    const pf::Vec3 v = rb->velocity;
    if (rb->speed() < kSlowBody) {
        // Height takes part in the normalizing and is then dropped: a body 3 m aside and 4 m below
        // gets 0.6 of the drift, 0.03 m/s^2.
        const pf::Vec3 n = (transform().position() - o->transform().position()).normalized();
        rb->addForce(pf::Vec3{n.x, 0, n.z} * mass * kDrift);
    }
    const float f = depth <= kSurfaceBand ? force - kSurfaceWeakening : force;
    // Sinking at 3 m/s multiplies the lift by 6; rising, or sinking slower than 0.5 m/s, leaves it
    // at 1.
    rb->addForce(pf::Vec3::up() * f * mass * std::clamp(-2 * v.y, 1.f, 10.f));
    if (rb->speed() > kFastBody) rb->addForce(-v * mass * kDamping);
}

}  // namespace city
