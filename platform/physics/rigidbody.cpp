/*
 * Ties a body to its world's physics while the component is enabled, and collects pushes until a
 * step uses them. The force and torque calls all end in addForce or addTorque, which add to the
 * sums in pending and leave velocity alone. Off-centre pushes and point velocities rely on
 * worldCenterOfMass, which syncs the physics world before reading its answer.
 */
#include "platform/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"

namespace pf {

// Leaves out pending, simulated and simulatedCom, which are working state between steps rather
// than settings.
void Rigidbody::reflect(TypeBuilder<Rigidbody>& t) {
    t.PF_FIELD(mass)
        .PF_FIELD(drag)
        .PF_FIELD(angularDrag)
        .PF_FIELD(maxAngularVelocity)
        .PF_FIELD(useGravity)
        .PF_FIELD(isKinematic)
        .PF_FIELD(constraints)
        .PF_FIELD(automaticCenterOfMass)
        .PF_FIELD(centerOfMass)
        .PF_FIELD(interpolation)
        .PF_FIELD(detectCollisions)
        .PF_FIELD(velocity)
        .PF_FIELD(angularVelocity);
}

void Rigidbody::onEnable() {
    PhysicsWorld::install(world()).addBody(*this);
}
void Rigidbody::onDisable() {
    if (auto* p = PhysicsWorld::of(world())) p->removeBody(*this);
}

Vec3 Rigidbody::worldCenterOfMass() const {
    if (auto* p = PhysicsWorld::of(world())) {
        // Must run before the reads below, since simulatedCom is only as fresh as the last sync.
        p->sync();
        // A parked body is not told of its moves: its centre follows the transform.
        if (const BodyRec* b = p->impl().bodyOf(this); b && b->parked())
            return transform().position() + transform().rotation() * b->com;
    }
    // Outside the simulation an automatic centre falls back to the object's origin; colliders are
    // not consulted.
    return simulated ? simulatedCom
                     : transform().transformPoint(automaticCenterOfMass ? Vec3{} : centerOfMass);
}

Vec3 Rigidbody::pointVelocity(Vec3 worldPoint) const {
    // Spin adds w x r: turning at (0, 0, 2) with r = (3, 0, 0) adds (0, 6, 0).
    return velocity + cross(angularVelocity, worldPoint - worldCenterOfMass());
}

void Rigidbody::addForce(Vec3 f, ForceMode mode) {
    // Checked before anything is added, because one NaN in a sum would survive every later
    // addition.
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z)) {
        logOnce(LogLevel::Warning, "rb-force-nan",
                "addForce on '" + object().name() + "' with a non-finite force; ignored");
        return;
    }
    // Each mode has its own sum, so calls with different modes can be mixed before one step.
    switch (mode) {
        case ForceMode::Force:
            pending.force += f;
            break;
        case ForceMode::Acceleration:
            pending.acceleration += f;
            break;
        case ForceMode::Impulse:
            pending.impulse += f;
            break;
        case ForceMode::VelocityChange:
            pending.deltaV += f;
            break;
    }
    pending.any = true;
}

void Rigidbody::addRelativeForce(Vec3 f, ForceMode mode) {
    // The direction is turned to world space now, so rotating the body before the step does not
    // redirect the push.
    addForce(transform().transformDirection(f), mode);
}

void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
    if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) {
        logOnce(LogLevel::Warning, "rb-torque-nan",
                "addTorque on '" + object().name() + "' with a non-finite torque; ignored");
        return;
    }
    switch (mode) {
        case ForceMode::Force:
            pending.torque += t;
            break;
        case ForceMode::Acceleration:
            pending.angularAccel += t;
            break;
        case ForceMode::Impulse:
            pending.angularImpulse += t;
            break;
        case ForceMode::VelocityChange:
            pending.deltaW += t;
            break;
    }
    pending.any = true;
}

void Rigidbody::addRelativeTorque(Vec3 t, ForceMode mode) {
    addTorque(transform().transformDirection(t), mode);
}

void Rigidbody::addForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode) {
    addForce(f, mode);
    // Both halves share the mode: (0, 10, 0) applied 2 along x gives torque (0, 0, 20).
    addTorque(cross(worldPoint - worldCenterOfMass(), f), mode);
}

void Rigidbody::addExplosionForce(float force, Vec3 center, float radius, float upwardsModifier,
                                  ForceMode mode) {
    // The nearest point of the body: of its colliders' bounds, or its centre of mass without colliders.
    Vec3 com = worldCenterOfMass();
    Vec3 nearest = com;
    float best = INFINITY;
    for (Collider* c : object().getComponentsInChildren<Collider>()) {
        // A child collider may belong to another body, and triggers do not count as surface.
        if (c->attachedRigidbody() != this || c->isTrigger) continue;
        Vec3 q = c->closestPointOnBounds(center);
        float d = (q - center).length();
        if (d < best) {
            best = d;
            nearest = q;
        }
    }
    float dist = (nearest - center).length();
    if (radius > 0 && dist > radius) return;
    // Force 100, radius 10 and distance 4 give 0.6, so 60. A radius of zero or less means full
    // force at any distance.
    float falloff = radius > 0 ? 1.f - dist / radius : 1.f;
    Vec3 from = center - Vec3::up() * upwardsModifier;
    // Aims at the centre of mass, not the nearest point, so the lift changes direction but not
    // strength.
    Vec3 dir = (com - from).normalized();
    if (dir.sqrLength() == 0) dir = Vec3::up();
    addForce(dir * (force * falloff), mode);
}

}  // namespace pf
