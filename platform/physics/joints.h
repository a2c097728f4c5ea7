// Joints between a body and another body or the world. A joint sits on an object with a Rigidbody; its frame
// is taken when both bodies first take part in the simulation (x along `axis`, y along the kind's secondary
// axis, z = x cross y) and kept in each body's local frame, so the rest pose survives body rebuilds and
// disabling. A joint whose constraint force or torque exceeds its limits breaks after the step: every
// component of its object gets onJointBreak(force), the joint is destroyed, the body moves freely.
#pragma once

#include <limits>
#include <memory>

#include "platform/runtime/world.h"

namespace pf {

class PhysicsWorld;
class Rigidbody;

enum class ConfigurableJointMotion { Locked, Limited, Free };

// What a joint kind allows along and about the axes of its frame.
struct JointFreedom {
    ConfigurableJointMotion linear[3] = {ConfigurableJointMotion::Locked, ConfigurableJointMotion::Locked,
                                         ConfigurableJointMotion::Locked};
    ConfigurableJointMotion angular[3] = {ConfigurableJointMotion::Locked, ConfigurableJointMotion::Locked,
                                          ConfigurableJointMotion::Locked};
    float linearLimit = 0;             // metres either way, for limited linear axes
    float angularLow[3] = {0, 0, 0};   // degrees, for limited angular axes
    float angularHigh[3] = {0, 0, 0};  // degrees
    bool operator==(const JointFreedom&) const = default;
};

class Joint : public Component {
    PF_COMPONENT(Joint)
  public:
    Ref<Rigidbody> connectedBody;                                // null joins the world
    float breakForce = std::numeric_limits<float>::infinity();   // N
    float breakTorque = std::numeric_limits<float>::infinity();  // N*m
    Vec3 anchor;                                                 // local to this object, metres
    Vec3 axis{1, 0, 0};                                          // local
    bool enableCollision = false;  // whether the two bodies still collide with each other

    Joint();
    ~Joint() override;
    static void reflect(TypeBuilder<Joint>& t);
    void onEnable() override;
    void onDisable() override;

    // The constraint's force and torque on this joint's body in the last step (world, N and N*m; the
    // torque is taken about the anchor). Zero while the joint has no constraint.
    Vec3 currentForce() const;
    Vec3 currentTorque() const;
    // Whether the joint holds its bodies in the simulation now.
    bool active() const;

    // Called by the physics world.
    virtual void ensureConstraint(PhysicsWorld& w);
    virtual void destroyConstraint(PhysicsWorld& w);
    virtual void checkBreak(PhysicsWorld& w, float dt);
    virtual void bodyRemoved(PhysicsWorld& w, Rigidbody& b);

    struct Impl;

  protected:
    // The frame's y axis before it is made perpendicular to `axis` (local; zero picks any perpendicular).
    virtual Vec3 frameSecondaryAxis() const { return {}; }
    // The base joint locks everything, like a fixed joint.
    virtual JointFreedom freedom() const { return {}; }
    // The frame's angle about each axis (degrees, this body relative to the connected one or the world).
    float frameAngle(int axisIndex) const;

    std::unique_ptr<Impl> impl_;
};

// Holds the body in its pose relative to the connected body or the world until it breaks.
class FixedJoint : public Joint {
    PF_COMPONENT(FixedJoint)
  public:
    static void reflect(TypeBuilder<FixedJoint>& t);
};

// Degrees; min <= max (swapped when given the other way).
struct JointLimits {
    PF_RECORD(JointLimits)
    float min = 0;  // degrees
    float max = 0;  // degrees
    static void reflect(RecordBuilder<JointLimits>& r);
};

// Turns about `axis` through the anchor, optionally between limits.
class HingeJoint : public Joint {
    PF_COMPONENT(HingeJoint)
  public:
    bool useLimits = false;
    JointLimits limits;  // degrees, about `axis`, from the pose the joint was made in
    static void reflect(TypeBuilder<HingeJoint>& t);
    // The turn about the axis since the joint was made, degrees; 0 without a constraint.
    float angle() const { return frameAngle(0); }

  protected:
    JointFreedom freedom() const override;
};

// A ball joint with twist about `axis` and swing about `swingAxis` and the axis perpendicular to both.
class CharacterJoint : public Joint {
    PF_COMPONENT(CharacterJoint)
  public:
    Vec3 swingAxis{0, 1, 0};    // local; the zero vector picks a perpendicular of `axis`
    float lowTwistLimit = -20;  // degrees
    float highTwistLimit = 70;  // degrees
    float swing1Limit = 40;     // degrees either way about swingAxis (0 locks; at most 89)
    float swing2Limit = 40;     // degrees either way about axis x swingAxis (0 locks)
    static void reflect(TypeBuilder<CharacterJoint>& t);

  protected:
    Vec3 frameSecondaryAxis() const override { return swingAxis; }
    JointFreedom freedom() const override;
};

// Each linear and angular axis of the frame (x = axis, y = secondaryAxis) locked, limited or free.
class ConfigurableJoint : public Joint {
    PF_COMPONENT(ConfigurableJoint)
  public:
    Vec3 secondaryAxis{0, 1, 0};  // local
    ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;
    float linearLimit = 0;        // metres either way, for limited linear axes
    float lowAngularXLimit = 0;   // degrees
    float highAngularXLimit = 0;  // degrees
    float angularYLimit = 0;      // degrees either way (at most 89)
    float angularZLimit = 0;      // degrees either way
    static void reflect(TypeBuilder<ConfigurableJoint>& t);

  protected:
    Vec3 frameSecondaryAxis() const override { return secondaryAxis; }
    JointFreedom freedom() const override;
};

void registerPhysicsJointComponents();

}  // namespace pf
