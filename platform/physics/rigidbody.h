// A dynamic or kinematic body. Colliders on this object and on descendants without a body of their own
// make up its shape; the physics world steps it in the fixed steps of the frame.
#pragma once

#include "platform/physics/physics_types.h"
#include "platform/runtime/world.h"

namespace pf {

class Rigidbody : public Component {
    PF_COMPONENT(Rigidbody)
  public:
    float mass = 1;                // kg, > 0
    float drag = 0;                // 1/s: v *= 1 / (1 + drag * dt) each step
    float angularDrag = 0.05f;     // 1/s, as drag for the angular velocity
    float maxAngularVelocity = 7;  // rad/s, clamped after each step
    bool useGravity = true;
    bool isKinematic = false;
    int constraints = kFreezeNone;  // RigidbodyConstraints bits, world axes
    bool automaticCenterOfMass = true;
    Vec3 centerOfMass;      // local to this object, metres; used when not automatic
    int interpolation = 0;  // accepted and ignored: poses are written after each step
    bool detectCollisions = true;
    // Mirrors of the simulation, written back after each step; writing them moves the body.
    Vec3 velocity;         // m/s, world
    Vec3 angularVelocity;  // rad/s, world

    static void reflect(TypeBuilder<Rigidbody>& t);

    Vec3 getVelocity() const { return velocity; }
    void setVelocity(Vec3 v) { velocity = v; }
    Vec3 getAngularVelocity() const { return angularVelocity; }
    void setAngularVelocity(Vec3 w) { angularVelocity = w; }
    float speed() const { return velocity.length(); }
    void setCenterOfMass(Vec3 local) {
        centerOfMass = local;
        automaticCenterOfMass = false;
    }
    void resetCenterOfMass() { automaticCenterOfMass = true; }
    // The centre of mass in world space.
    Vec3 worldCenterOfMass() const;
    // The velocity of a world point moving with the body.
    Vec3 pointVelocity(Vec3 worldPoint) const;

    // Forces added outside a step apply at the next step; inside fixed updates, in that step.
    void addForce(Vec3 f, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 f, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 t, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(Vec3 t, ForceMode mode = ForceMode::Force);
    // Falls off linearly with the distance from `center` to the body's nearest point, zero at `radius`;
    // the push points away from `center` lowered by `upwardsModifier` metres (a lift for values > 0).
    void addExplosionForce(float force, Vec3 center, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    void wakeUp() {}
    void sleep() {}

    void onEnable() override;
    void onDisable() override;

    // Accumulated until the next step (world space; linear in N or N*s per mode, angular alike).
    struct Pending {
        Vec3 force, torque;               // Force mode (scaled by dt at the step)
        Vec3 acceleration, angularAccel;  // Acceleration mode
        Vec3 impulse, angularImpulse;     // Impulse mode
        Vec3 deltaV, deltaW;              // VelocityChange mode
        bool any = false;
    };
    Pending pending;
    // Set by the physics world while the body lives there.
    bool simulated = false;
    Vec3 simulatedCom;  // world centre of mass of the last sync
};

}  // namespace pf
