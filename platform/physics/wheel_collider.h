// The wheel of a car: a suspension ray along the body's down axis with a spring and damper, and tyre
// forces from friction curves scaled by the wheel's load. The wheel is no collider: it pushes the Rigidbody
// on its object or nearest ancestor. docs/wheel-model.md gives the model with its equations.
#pragma once

#include <functional>
#include <optional>

#include "platform/math/bounds.h"
#include "platform/math/quat.h"
#include "platform/runtime/world.h"

namespace pf {

class PhysicsWorld;
class Rigidbody;
class Collider;

// Tyre grip against slip: rises from 0 to the extremum, falls to the asymptote, flat beyond (C1 joins).
struct WheelFrictionCurve {
    PF_RECORD(WheelFrictionCurve)
    float extremumSlip = 0.4f;    // slip of the peak (forward: slip ratio; sideways: tan of the slip angle)
    float extremumValue = 1;      // grip at the peak, as a fraction of the load
    float asymptoteSlip = 0.8f;   // slip from which the grip stays flat
    float asymptoteValue = 0.5f;  // grip from the asymptote on
    float stiffness = 1;          // multiplies the whole curve (the surface's grip)
    static void reflect(RecordBuilder<WheelFrictionCurve>& r);

    // The curve at |slip|, without the stiffness.
    float evaluate(float slip) const;
    // d evaluate / d |slip|, without the stiffness.
    float slope(float slip) const;
};

struct SuspensionSpring {
    PF_RECORD(SuspensionSpring)
    float spring = 35000;         // N/m
    float damper = 4500;          // N*s/m
    float targetPosition = 0.5f;  // rest point along the travel: 1 fully extended, 0 fully compressed
    static void reflect(RecordBuilder<SuspensionSpring>& r);
};

// The contact of the last physics step.
struct WheelHit {
    Vec3 point;              // world, where the ray met the ground
    Vec3 normal;             // unit, of the ground
    Vec3 forwardDir;         // unit, the rolling direction in the ground plane (steer applied)
    Vec3 sidewaysDir;        // unit, to the right of forwardDir in the ground plane
    float force = 0;         // suspension force, N (the tyre's load)
    float forwardSlip = 0;   // (surface speed - ground speed) / max(|ground speed|, 1 m/s)
    float sidewaysSlip = 0;  // sideways ground speed / max(|ground speed|, 1 m/s)
    Ref<Collider> collider;
};

class WheelCollider : public Component {
    PF_COMPONENT(WheelCollider)
  public:
    float mass = 20;                  // kg, of the wheel; spin inertia 0.5 * mass * radius^2
    float radius = 0.5f;              // m, times the object's scale y
    float wheelDampingRate = 0.25f;   // N*m per rad/s of spin
    float suspensionDistance = 0.3f;  // m of travel, times the object's scale y
    float forceAppPointDistance = 0;  // m above the contact point (along the body's up) where forces apply
    Vec3 center;                      // local; the wheel centre at full compression
    SuspensionSpring suspensionSpring;
    WheelFrictionCurve forwardFriction{0.4f, 1, 0.8f, 0.5f, 1};
    WheelFrictionCurve sidewaysFriction{0.2f, 1, 0.5f, 0.75f, 1};
    // Inputs; they keep their value until written again.
    float motorTorque = 0;  // N*m, positive drives forward
    float brakeTorque = 0;  // N*m; slows the spin and never reverses it (negative reads as 0)
    float steerAngle = 0;   // degrees about the body's up axis, positive turns right

    static void reflect(TypeBuilder<WheelCollider>& t);
    void onEnable() override;
    void onDisable() override;
    void awake() override;

    // Spin, rev/min; positive when rolling forward.
    float rpm() const;
    // The part of the body's mass this wheel carries at rest, kg (from where the wheels sit).
    float sprungMass() const { return sprungMass_; }
    bool isGrounded() const { return grounded_; }
    // False (and `hit` untouched) when the wheel did not touch the ground in the last step.
    bool getGroundHit(WheelHit& hit) const;
    // Where to draw the wheel: its centre on the suspension, rotated by steer and spin.
    void getWorldPose(Vec3& position, Quat& rotation) const;
    // The body on this object or the nearest ancestor.
    Rigidbody* attachedRigidbody() const;

    // The bounds of an object's mesh in its own space, when it has one. There is no mesh component in the
    // physics layer: the render layer installs this, and a fresh wheel sizes itself with it (see awake).
    using MeshBoundsProvider = std::function<std::optional<Bounds>(const Object&)>;
    static void setMeshBoundsProvider(MeshBoundsProvider provider);
    // The radius from the mesh of this object or else its first child; false (radius kept) without one.
    bool fitRadiusToMesh();

    // One physics step: suspension, tyre forces and spin. Called by the physics world before its step.
    void simulate(PhysicsWorld& w, float dt);

  private:
    // The radius as scene data: a wheel whose radius came from a file or a clone is not fresh and keeps it.
    struct RadiusField {
        WheelCollider* owner;
    };
    friend struct Codec<RadiusField>;

    void clearContact();
    float computeSprungMass(const Rigidbody& rb) const;
    // computeSprungMass, redone only when the body's mass or centre of mass, the set of its wheels, or a
    // wheel's place on the body changed: it walks the hierarchy, and every wheel runs it every step.
    float sprungMassFor(PhysicsWorld& w, const Rigidbody& rb);
    struct SprungKey {
        uint64_t wheelsVersion = ~0ull;
        float mass = -1;
        Vec3 com;
        std::vector<Ref<WheelCollider>> wheels;
        std::vector<uint64_t> stamps;  // each wheel's transform writes below the body
        std::vector<Vec3> centers;
    };
    SprungKey sprungKey_;

    RadiusField radiusField_{this};
    bool radiusFromData_ = false;
    float omega_ = 0;        // rad/s, positive rolling forward
    float spinDegrees_ = 0;  // accumulated for drawing, [0, 360)
    float sprungMass_ = 0;
    bool grounded_ = false;
    float extension_ = 0;  // m below `center` of the wheel centre, at the last step
    WheelHit hit_;
    bool noBodyLogged_ = false;
    bool badFieldLogged_ = false;
};

}  // namespace pf
